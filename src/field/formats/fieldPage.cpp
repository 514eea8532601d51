/*
 * Turns a finished FieldReport into the text of one self-contained HTML page. pageData reads the
 * report and the map options and writes a single JSON object. fieldPageText places that object in
 * a script element of type application/json with the id field-data, then adds the Leaflet script
 * and pageScript, which parses the object and builds every layer, the legend and the click readout
 * in the browser. The JSON member names and array shapes that pageData writes are the contract
 * with pageScript, so a key renamed or a tuple reordered on one side must change on the other. The
 * small append helpers all write into the same growing string and add no whitespace.
 */
#include "field/formats/fieldPage.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "base/fault.h"
#include "field/engine/fieldSearch.h"
#include "field/engine/utmProjection.h"
#include "field/formats/geoJsonWriter.h"
#include "field/formats/leafletAssets.h"

namespace kestro {

namespace {

// A JSON string that is also safe inside the page's <script> elements.
void appendString(std::string& out, const std::string& text) {
    appendJsonString(out, text, true);
}

// A number, or null when it is not finite (JSON has no other word for it).
void appendNumber(std::string& out, double value, int decimals) {
    // Used for the altitude, find distances, region shares and areas, and searched sweeps and
    // detections. The script tests sigma and toNominal with ===null and then leaves that part of
    // the find's popup out.
    if (std::isfinite(value)) {
        appendDecimalsWithoutMinusZero(out, value, decimals);
    } else {
        out += "null";
    }
}

// Like appendNumber, but with massDigits significant digits instead of fixed decimals, so small
// tile probabilities keep their digits. With two fixed decimals, a tile holding 0.00004 would
// print as 0.00.
void appendSignificantNumber(std::string& out, double value) {
    if (std::isfinite(value)) {
        appendSignificant(out, value, massDigits);
    } else {
        out += "null";
    }
}

// True only for finite coordinates inside the closed ranges ±90 latitude and ±180 longitude, so a
// pole or the antimeridian passes and NaN fails. Callers skip a failing point rather than write
// null, because the script hands these arrays straight to Leaflet as coordinates.
bool finitePoint(double latitude, double longitude) {
    return std::isfinite(latitude) && std::isfinite(longitude) && std::fabs(latitude) <= 90.0 &&
           std::fabs(longitude) <= 180.0;
}

// [latitude,longitude], Leaflet's order.
void appendPoint(std::string& out, double latitude, double longitude) {
    // Writes no null: callers either check the point first or, as for rings, pass it unchecked.
    out += '[';
    appendDecimals(out, latitude, degreeDecimals);
    out += ',';
    appendDecimals(out, longitude, degreeDecimals);
    out += ']';
}

// An empty ring writes []. Each point goes through appendPoint without the finitePoint check.
void appendRing(std::string& out, const std::vector<LatLon>& ring) {
    out += '[';
    for (std::size_t i = 0; i < ring.size(); ++i) {
        if (i > 0) out += ',';
        appendPoint(out, ring[i].latitude, ring[i].longitude);
    }
    out += ']';
}

// Each channel is clamped to 0..1, scaled to 255 and rounded half away from zero. So red 1, green
// 0.5, blue 0 gives 255, 128 (127.5 rounded) and 0, and the text #ff8000. A NaN channel becomes 0,
// because fmax returns its other argument when one is NaN. Eight chars hold the '#', six hex
// digits and the terminator.
std::string colourText(const Colour& colour) {
    const auto byte = [](double part) {
        return static_cast<unsigned>(std::lround(std::fmin(std::fmax(part, 0.0), 1.0) * 255.0));
    };
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", byte(colour.red), byte(colour.green),
                  byte(colour.blue));
    return text;
}

// The field's data as one JSON object, read by the page's script.
std::string pageData(const FieldReport& report, const MapOptions& options) {
    // Each class's colour sits on the colour scale by where that class's mass lies within this
    // range for the report.
    const MassRange range = massRange(report);
    const LatLon launch{report.launchLatitude, report.launchLongitude};
    // The search's zone when a search was made, otherwise the launch point's own zone. The
    // script's click readout converts to UTM in this zone, and shows UTM only when the zone number
    // is above 0.
    const UtmZone zone = report.search.made() ? report.search.zone : utmZoneOf(launch);
    // The object is built by hand, member by member. Every member the script reads is written even
    // when its array is empty, so the script can use length and forEach without checks.
    std::string out = "{\"event\":";
    appendString(out, report.eventName);
    out += ",\"zone\":" + std::to_string(zone.zone);
    out += zone.north ? ",\"north\":true" : ",\"north\":false";
    out += ",\"start\":";
    appendPoint(out, report.launchLatitude, report.launchLongitude);
    out += ",\"altitude\":";
    appendNumber(out, report.launchAltitude, metreDecimals);

    // Classes are written in report order with no gaps, because the script looks up a sample's
    // colour as D.classes[index] with the sample's massClass. An index that matches no written
    // class draws that sample grey.
    out += ",\"classes\":[";
    for (std::size_t c = 0; c < report.classes.size(); ++c) {
        const MassClassSummary& summary = report.classes[c];
        if (c > 0) out += ',';
        out += "{\"label\":";
        appendString(out, massLabel(summary.mass));
        out += ",\"colour\":\"" + colourText(scaleColour(massScalePosition(summary.mass, range))) +
               "\"";
        out += ",\"nominal\":";
        // A class whose nominal fall did not land, or landed at an impossible place, gets null.
        // The script then leaves it out of the fall line and its mass labels.
        if (summary.nominalLanded &&
            finitePoint(summary.nominalLatitude, summary.nominalLongitude)) {
            appendPoint(out, summary.nominalLatitude, summary.nominalLongitude);
        } else {
            out += "null";
        }
        out += ",\"ellipses\":[";
        // Either no rings or exactly two, with the 1 sigma ring first: the script draws index 0
        // solid and index 1 dashed, and names them by that index. The offsets from ellipseOffsets,
        // in metres north and east, are placed from the launch point.
        if (classHasEllipse(summary)) {
            for (const int sigmas : {1, 2}) {
                std::vector<LatLon> ring;
                for (const Offset& offset : ellipseOffsets(summary, sigmas)) {
                    const GeoPoint point = placeOffset(
                        report.launchLatitude, report.launchLongitude, offset.north, offset.east);
                    ring.push_back({point.latitude, point.longitude});
                }
                // A comma only between the two rings.
                if (sigmas == 2) out += ',';
                appendRing(out, ring);
            }
        }
        out += "]}";
    }
    out += ']';

    out += ",\"track\":[";
    // Reused as the separator flag by the track, finds and regions loops, each of which resets it.
    bool first = true;
    for (const TrackPoint& point : report.nominalTrack) {
        if (!finitePoint(point.latitude, point.longitude)) continue;
        if (!first) out += ',';
        first = false;
        appendPoint(out, point.latitude, point.longitude);
    }
    out += ']';

    // The draws field.kml shows by default, landed, with their class; the nominal landings are
    // the fall line's.
    const std::int64_t stride = kmlDrawStride(report, KmlSamples::thin);
    long long landedDraws = 0, shown = 0;
    out += ",\"samples\":[";
    for (const SampleOutcome& sample : report.samples) {
        // Sample 0 is skipped, along with draws that did not land. landedDraws counts every landed
        // draw before thinning and the coordinate check, while shown counts only the written ones,
        // and the layer title reads as shown of landed.
        if (sample.sample < 1 || !sampleLanded(sample)) continue;
        ++landedDraws;
        if (!kmlShowsSample(sample, stride) || !finitePoint(sample.latitude, sample.longitude))
            continue;
        if (shown > 0) out += ',';
        ++shown;
        // Each sample is written as a bare triple [latitude, longitude, class index], which the
        // script reads as s[0], s[1] and s[2].
        out += '[';
        appendDecimals(out, sample.latitude, degreeDecimals);
        out += ',';
        appendDecimals(out, sample.longitude, degreeDecimals);
        out += ',' + std::to_string(sample.massClass) + ']';
    }
    // Closes the samples array and appends the two counts that the samples layer title uses.
    out += "],\"landedDraws\":" + std::to_string(landedDraws);
    out += ",\"stride\":" + std::to_string(stride);

    // A find with an impossible place is dropped from the page altogether, marker and popup
    // included.
    out += ",\"finds\":[";
    first = true;
    for (const FindMeasure& measure : report.finds) {
        const FieldFind& find = measure.find;
        if (!finitePoint(find.latitude, find.longitude)) continue;
        if (!first) out += ',';
        first = false;
        out += "{\"at\":";
        appendPoint(out, find.latitude, find.longitude);
        out += ",\"label\":";
        appendString(out, find.label);
        out += ",\"mass\":";
        // An empty label when the mass is missing, infinite, zero or negative. The empty string is
        // falsy in the script, which then prints the find's label alone.
        appendString(out, std::isfinite(find.mass) && find.mass > 0.0 ? massLabel(find.mass) : "");
        out += ",\"sigma\":";
        // Sigma to two decimals and the distance to the nominal in whole metres; either may be
        // null.
        appendNumber(out, measure.sigmaDistance, 2);
        out += ",\"toNominal\":";
        appendNumber(out, measure.toNominal, 0);
        out += '}';
    }
    out += ']';

    const FieldSearch& search = report.search;
    out += ",\"regions\":[";
    if (search.made()) {
        first = true;
        // Each region's rings are grouped by ringPolygons, and every ring is converted from the
        // search's UTM zone to latitude and longitude. A region that yields no polygon is dropped.
        // The script picks a colour by matching share.toFixed(2) against 0.50, 0.90 and 0.99.
        // Because the share is written with two decimals, a share of 0.899 already arrives as 0.9.
        for (const HighestDensityRegion& region : search.all.regions) {
            const std::vector<std::vector<Ring>> polygons = ringPolygons(region.rings);
            if (polygons.empty()) continue;
            if (!first) out += ',';
            first = false;
            out += "{\"share\":";
            appendNumber(out, region.share, 2);
            out += ",\"held\":";
            appendSignificantNumber(out, region.heldShare);
            out += ",\"area\":";
            appendNumber(out, region.area, 0);
            out += ",\"polygons\":[";
            for (std::size_t p = 0; p < polygons.size(); ++p) {
                if (p > 0) out += ',';
                out += '[';
                for (std::size_t r = 0; r < polygons[p].size(); ++r) {
                    if (r > 0) out += ',';
                    appendRing(out, fromUtm(search.zone, polygons[p][r]));
                }
                out += ']';
            }
            out += "]}";
        }
    }
    // Closes regions and opens tiles. An unmade search leaves both arrays empty, which drops those
    // layers and their legend lines.
    out += "],\"tiles\":[";
    if (search.made()) {
        // Only the first mappedTiles entries are written, taken by index, so mappedTiles must not
        // exceed the tile list. Each name comes from the tile's rank and that count, and the
        // script labels tiles of rank 20 or less on the map.
        for (int r = 0; r < search.mappedTiles; ++r) {
            const SearchTile& tile = search.tiles.tiles[static_cast<std::size_t>(r)];
            if (r > 0) out += ',';
            out += "{\"rank\":" + std::to_string(tile.rank) + ",\"name\":";
            appendString(out, tileRankName(tile.rank, search.mappedTiles));
            out += ",\"id\":";
            appendString(out, tile.id);
            out += ",\"p\":";
            appendSignificantNumber(out, tile.probability);
            out += ",\"cumulative\":";
            appendSignificantNumber(out, tile.cumulative);
            out += ",\"ring\":";
            // The corner array is copied into a vector for appendRing, with the corners in their
            // stored order.
            appendRing(out, {tile.corners.begin(), tile.corners.end()});
            out += '}';
        }
    }
    // The reason the search was skipped. The legend shows it only when there are no regions and
    // the text is not empty.
    out += "],\"searchSkipped\":";
    appendString(out, search.skipped);

    // A path with a positive sweep becomes a strip, which the script keeps sweep metres wide on
    // screen at every zoom. Otherwise its points are drawn as a filled area. Path points are not
    // checked by finitePoint.
    out += ",\"searched\":[";
    for (std::size_t k = 0; k < report.searched.size(); ++k) {
        const SearchedPath& path = report.searched[k];
        if (k > 0) out += ',';
        out += "{\"path\":";
        appendRing(out, path.points);
        out += ",\"sweep\":";
        appendNumber(out, path.sweep, 1);
        out += ",\"detection\":";
        appendNumber(out, path.detection, 3);
        out += '}';
    }
    out += ']';

    out += ",\"warnings\":[";
    for (std::size_t w = 0; w < report.warnings.size(); ++w) {
        if (w > 0) out += ',';
        // Each warning is written as its fault text; the script shows a warnings box only when the
        // list is not empty.
        appendString(out, faultText(report.warnings[w]));
    }
    out += "],\"tileUrl\":";
    // An empty tileUrl is falsy in the script, which then adds no base layers and fetches no
    // tiles.
    appendString(out, options.tileUrl);
    out += '}';
    return out;
}

// The page's own style: the map fills the window; the boxes are Leaflet controls. The layer
// control is drawn expanded and without Leaflet's icon images, which would be fetched.
constexpr const char* pageStyle = R"(html,body,#map{height:100%;margin:0}
.leaflet-control-layers-toggle{background-image:none!important}
.kestro-box{background:#fff;padding:6px 8px;border-radius:4px;box-shadow:0 1px 5px rgba(0,0,0,.4);font:12px/1.4 sans-serif;max-width:24em}
.kestro-box h4{margin:0 0 4px;font-size:13px}
.kestro-warnings{background:#fff3cd;max-height:12em;overflow:auto}
.kestro-swatch{display:inline-block;width:12px;height:12px;margin-right:4px;vertical-align:middle;border:1px solid #555}
.kestro-label{background:none;border:none;box-shadow:none;font:bold 11px sans-serif;color:#222;text-shadow:0 0 3px #fff}
.kestro-label:before{display:none}
)";

// The page's script: reads the data and builds the layers. The UTM conversion is the series of
// Krueger to the 6th order in n (Karney 2011, "Transverse Mercator with an accuracy of a few
// nanometers"), accurate to well below a millimetre within a zone.
constexpr const char* pageScript = R"JS((function(){
'use strict';
var D=JSON.parse(document.getElementById('field-data').textContent);
var map=L.map('map',{zoomControl:true});
var esc=function(t){var d=document.createElement('div');d.textContent=String(t);return d.innerHTML;};
var overlays={},bounds=L.latLngBounds([D.start]);
var shown=[],add=function(name,layer,on){overlays[name]=layer;if(on)shown.push(layer);};
var regionColour={'0.50':'#b2182b','0.90':'#ef8a62','0.99':'#fddbc7'};
var regions=L.layerGroup();
D.regions.slice().reverse().forEach(function(r){
  var s=r.share.toFixed(2),c=regionColour[s]||'#d6604d';
  var poly=L.polygon(r.polygons,{color:c,weight:1.5,fillColor:c,fillOpacity:0.25});
  poly.bindTooltip(Math.round(r.share*100)+' % region: holds '+(r.held*100).toFixed(1)+' %, '+(r.area/1e6).toFixed(2)+' km\u00b2',{sticky:true});
  regions.addLayer(poly);bounds.extend(poly.getBounds());
});
if(D.regions.length)add('Search regions 50/90/99 %',regions,true);
var tiles=L.layerGroup();
D.tiles.forEach(function(t){
  var poly=L.polygon(t.ring,{color:'#2166ac',weight:1,fill:true,fillOpacity:0.05});
  poly.bindTooltip(esc(t.name)+' '+esc(t.id)+'<br>p = '+(t.p*100).toFixed(2)+' %, cumulative '+(t.cumulative*100).toFixed(1)+' %',{sticky:true});
  tiles.addLayer(poly);
  if(t.rank<=20)tiles.addLayer(L.marker(poly.getBounds().getCenter(),{icon:L.divIcon({className:'kestro-label',html:esc(t.name),iconSize:[30,14]}),interactive:false}));
});
if(D.tiles.length)add('Search tiles by rank (99 %)',tiles,true);
var fall=L.layerGroup(),line=[],massLabels=[];
D.classes.forEach(function(c){
  if(!c.nominal)return;line.push(c.nominal);
  var m=L.circleMarker(c.nominal,{radius:5,color:'#000',weight:1,fillColor:c.colour,fillOpacity:1})
    .bindTooltip(esc(c.label),{permanent:true,direction:'right',className:'kestro-label'});
  fall.addLayer(m);massLabels.push(m);
  bounds.extend(c.nominal);
});
if(line.length>1)fall.addLayer(L.polyline(line,{color:'#000',weight:2}));
if(line.length)add('Fall line (nominal landings by mass)',fall,true);
var ellipses=L.layerGroup();
D.classes.forEach(function(c){
  c.ellipses.forEach(function(ring,i){
    var e=L.polygon(ring,{color:c.colour,weight:i?1:2,dashArray:i?'4 4':null,fill:false});
    e.bindTooltip(esc(c.label)+': '+(i?'2':'1')+'\u03c3 ellipse',{sticky:true});
    ellipses.addLayer(e);bounds.extend(e.getBounds());
  });
});
if(ellipses.getLayers().length)add('Ellipses 1\u03c3/2\u03c3',ellipses,true);
var canvas=L.canvas({padding:0.5}),samples=L.layerGroup();
D.samples.forEach(function(s){
  var c=D.classes[s[2]];
  samples.addLayer(L.circleMarker([s[0],s[1]],{renderer:canvas,radius:2,stroke:false,fillColor:c?c.colour:'#777',fillOpacity:0.8}));
});
if(D.samples.length)add('Samples ('+D.samples.length+' of '+D.landedDraws+' landed draws'+(D.stride>1?', every '+D.stride+'th':'')+')',samples,true);
// Searched ground: an area filled, a walk as its strip, drawn as wide as its sweep at every zoom
// (Leaflet's line widths are pixels: metres per pixel of Web Mercator at the map's centre).
var searched=L.layerGroup(),strips=[];
D.searched.forEach(function(s){
  var tip='searched: '+(s.sweep>0?'sweep '+s.sweep+' m, ':'area, ')+'detection '+s.detection;
  var shape=s.sweep>0?L.polyline(s.path,{color:'#555',opacity:0.35,lineCap:'round',lineJoin:'round',weight:1}):L.polygon(s.path,{color:'#555',weight:1,fillColor:'#555',fillOpacity:0.3});
  if(s.sweep>0)strips.push([shape,s.sweep]);
  searched.addLayer(shape.bindTooltip(tip,{sticky:true}));
});
var stripWidths=function(){
  var mpp=40075016.686*Math.cos(map.getCenter().lat*Math.PI/180)/Math.pow(2,map.getZoom()+8);
  strips.forEach(function(x){x[0].setStyle({weight:Math.max(1,x[1]/mpp)});});
};
if(D.searched.length)add('Searched ground',searched,true);
var finds=L.layerGroup(),findLabels=[];
D.finds.forEach(function(f){
  var text=esc(f.label)+(f.mass?' '+esc(f.mass):'');
  var m=L.circleMarker(f.at,{radius:6,color:'#000',weight:2,fillColor:'#fff',fillOpacity:1});
  findLabels.push(m);
  finds.addLayer(m
    .bindTooltip(text,{permanent:true,direction:'left',className:'kestro-label'})
    .bindPopup(text+'<br>'+(f.sigma===null?'':f.sigma.toFixed(2)+' \u03c3 from the mean, ')+(f.toNominal===null?'':f.toNominal+' m from the nominal landing')));
  bounds.extend(f.at);
});
if(D.finds.length)add('Finds',finds,true);
var start=L.circleMarker(D.start,{radius:6,color:'#c00',weight:2,fillColor:'#fff',fillOpacity:1})
  .bindTooltip('Start '+esc(D.event)+', '+(D.altitude/1000).toFixed(1)+' km',{direction:'right'});
add('Start',start,true);
if(D.track.length>1){var track=L.polyline(D.track,{color:'#c00',weight:2,dashArray:'6 4'});add('Ground track (nominal fall)',track,true);bounds.extend(track.getBounds());}
var base={};
if(D.tileUrl){base['None']=L.layerGroup().addTo(map);base['Online tiles']=L.tileLayer(D.tileUrl,{maxZoom:19,attribution:esc(D.tileUrl)});}
// The view first: a layer drawn on a canvas needs the map's view when it is added.
map.fitBounds(bounds.pad(0.05));
shown.forEach(function(layer){layer.addTo(map);});
// The permanent labels of the finds and of the fall line's masses, which lie close together at
// a field's scale: the finds' are always shown, then the lightest and heaviest class's, then the
// others in order of mass wherever they overlap no label already shown. Again after each zoom.
var declutter=function(){
  var shownBoxes=[],place=function(m,always){
    var t=m.getTooltip(),el=t&&t.getElement();
    if(!el||!map.hasLayer(m))return;
    el.style.visibility='';
    var r=el.getBoundingClientRect();
    var hit=shownBoxes.some(function(b){return r.left<b.right&&b.left<r.right&&r.top<b.bottom&&b.top<r.bottom;});
    if(hit&&!always)el.style.visibility='hidden';else shownBoxes.push(r);
  };
  findLabels.forEach(function(m){place(m,true);});
  var order=massLabels.length>1?[massLabels[0],massLabels[massLabels.length-1]].concat(massLabels.slice(1,-1)):massLabels;
  order.forEach(function(m){place(m,false);});
};
map.on('zoomend overlayadd overlayremove',declutter);
map.on('zoomend',stripWidths);
stripWidths();
declutter();
L.control.layers(base,overlays,{collapsed:false}).addTo(map);
L.control.scale({imperial:false}).addTo(map);
var box=function(position,cls,html){var c=L.control({position:position});c.onAdd=function(){var d=L.DomUtil.create('div','kestro-box '+cls);d.innerHTML=html;L.DomEvent.disableClickPropagation(d);L.DomEvent.disableScrollPropagation(d);return d;};c.addTo(map);return c;};
var legend='<h4>'+esc(D.event)+'</h4>';
['0.50','0.90','0.99'].forEach(function(s){if(D.regions.some(function(r){return r.share.toFixed(2)===s;}))legend+='<div><span class="kestro-swatch" style="background:'+regionColour[s]+'"></span>'+Math.round(parseFloat(s)*100)+' % search region</div>';});
if(D.tiles.length)legend+='<div><span class="kestro-swatch" style="border-color:#2166ac"></span>search tile, named by rank (T01 most probable, as in field.gpx)</div>';
if(!D.regions.length&&D.searchSkipped)legend+='<div>No search: '+esc(D.searchSkipped)+'</div>';
D.classes.forEach(function(c){legend+='<div><span class="kestro-swatch" style="background:'+c.colour+'"></span>'+esc(c.label)+'</div>';});
if(D.searched.length)legend+='<div><span class="kestro-swatch" style="background:#555;opacity:0.4"></span>searched ground</div>';
legend+='<div>'+(D.finds.length?'\u25cb find, ':'')+'<span style="color:#c00">\u25cb start'+(D.track.length>1?', - - ground track':'')+'</span></div>';
box('bottomright','kestro-legend',legend);
if(D.warnings.length)box('topleft','kestro-warnings','<h4>Warnings of the run</h4>'+D.warnings.map(function(w){return '<div>'+esc(w)+'</div>';}).join(''));
// UTM from latitude and longitude (degrees), WGS84, in the field's zone.
var utm=function(lat,lon){
  var a=6378137,f=1/298.257223563,k0=0.9996,n=f/(2-f),n2=n*n;
  var A=a/(1+n)*(1+n2/4+n2*n2/64+n2*n2*n2/256);
  var al=[n/2-2*n2/3+5*n2*n/16+41*n2*n2/180-127*n2*n2*n/288+7891*n2*n2*n2/37800,
    13*n2/48-3*n2*n/5+557*n2*n2/1440+281*n2*n2*n/630-1983433*n2*n2*n2/1935360,
    61*n2*n/240-103*n2*n2/140+15061*n2*n2*n/26880+167603*n2*n2*n2/181440,
    49561*n2*n2/161280-179*n2*n2*n/168+6601661*n2*n2*n2/7257600,
    34729*n2*n2*n/80640-3418889*n2*n2*n2/1995840,
    212378941*n2*n2*n2/319334400];
  var e=Math.sqrt(f*(2-f)),phi=lat*Math.PI/180,lam=(lon-(6*D.zone-183))*Math.PI/180;
  lam=Math.atan2(Math.sin(lam),Math.cos(lam));
  var t=Math.sinh(Math.atanh(Math.sin(phi))-e*Math.atanh(e*Math.sin(phi)));
  var xi=Math.atan2(t,Math.cos(lam)),eta=Math.atanh(Math.sin(lam)/Math.sqrt(1+t*t));
  var x=eta,y=xi;
  for(var j=1;j<=6;++j){x+=al[j-1]*Math.cos(2*j*xi)*Math.sinh(2*j*eta);y+=al[j-1]*Math.sin(2*j*xi)*Math.cosh(2*j*eta);}
  return {east:500000+k0*A*x,north:k0*A*y+(D.north?0:10000000)};
};
// Also reachable from outside the page's scope, as kestroUtm, for a check of its digits.
window.kestroUtm=utm;
var here=L.popup();
map.on('click',function(ev){
  var lat=ev.latlng.lat,lon=ev.latlng.lng,text=lat.toFixed(7)+', '+lon.toFixed(7);
  if(D.zone>0){var u=utm(lat,lon);text+='<br>UTM '+D.zone+(D.north?'N':'S')+' E '+u.east.toFixed(1)+' N '+u.north.toFixed(1);}
  here.setLatLng(ev.latlng).setContent(text).openOn(map);
});
})();
)JS";

}  // namespace

// The order of the document matters. The data island comes before the scripts, and pageScript
// comes after Leaflet's script, because pageScript calls L and reads field-data by id as soon as
// it runs. An empty event name gives the title strewn field.
std::string fieldPageText(const FieldReport& report, const MapOptions& options) {
    std::string out =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
    // The title as text: cleanText, then the characters HTML gives a meaning.
    for (const char c : cleanText(report.eventName.empty() ? "strewn field" : report.eventName)) {
        // Three characters are escaped; quotes need no escape in element text.
        if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else if (c == '&') {
            out += "&amp;";
        } else {
            out += c;
        }
    }
    out += " - kestro-field</title>\n<style>\n";
    // Leaflet's stylesheet comes first and the page's own rules after it, so the page's rules win
    // over Leaflet's where both match with equal specificity.
    out += leafletStyle();
    out += "\n";
    out += pageStyle;
    out += "</style>\n</head>\n<body>\n<div id=\"map\"></div>\n";
    // The type application/json keeps the browser from running the data; pageScript reads its
    // textContent and parses it.
    out += "<script id=\"field-data\" type=\"application/json\">";
    out += pageData(report, options);
    out += "</script>\n<script>\n";
    // Leaflet's own script, inlined so that the page loads nothing over a network.
    out += leafletScript();
    out += "\n</script>\n<script>\n";
    out += pageScript;
    out += "</script>\n</body>\n</html>\n";
    return out;
}

}  // namespace kestro
