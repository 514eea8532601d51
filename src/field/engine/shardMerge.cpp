#include "field/engine/shardMerge.h"

#include <algorithm>

namespace kestro {

namespace {

bool sameField(const ShardHeader& a, const ShardHeader& b) {
    return a.fingerprint == b.fingerprint && a.shards == b.shards && a.total == b.total &&
           a.method.integrator == b.method.integrator && a.method.tolerance == b.method.tolerance &&
           a.method.physics == b.method.physics && a.method.dem == b.method.dem &&
           a.method.undulationGiven == b.method.undulationGiven &&
           a.method.geoidUndulation == b.method.geoidUndulation && a.version == b.version;
}

// The parts by shard number (order[k] is the part of shard k + 1), or false with the fault.
bool orderShards(const std::vector<ShardPart>& parts, std::vector<std::size_t>& order,
                 Fault& fault) {
    if (parts.empty()) {
        fault = Fault{"", 0, "no shard to merge"};
        return false;
    }
    const ShardHeader& first = parts.front().header;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const ShardHeader& h = parts[i].header;
        if (!sameField(h, first)) {
            fault = Fault{parts[i].folder, 0,
                          "belongs to another strewn field than " + parts.front().folder +
                              " (inputs, shard count, integrator, physics, DEM or version differ)"};
            return false;
        }
        // The header reader holds 1 <= shard <= shards; a record made otherwise is refused too.
        if (h.shard < 1 || h.shard > h.shards) {
            fault = Fault{parts[i].folder, 0, "inconsistent shard header"};
            return false;
        }
    }
    const auto missing = [&](std::size_t number) {
        std::string given;
        for (const ShardPart& part : parts) given += (given.empty() ? "" : ", ") + part.folder;
        fault = Fault{"", 0,
                      "shard " + std::to_string(number) + " of " + std::to_string(first.shards) +
                          " is missing (given: " + given + ")"};
        return false;
    };
    // Fewer parts than shards: the first number none of them has, found without sizing anything
    // by the count a header claims (it may be huge).
    if (static_cast<std::size_t>(first.shards) > parts.size()) {
        std::vector<int> numbers;
        for (const ShardPart& part : parts) numbers.push_back(part.header.shard);
        std::sort(numbers.begin(), numbers.end());
        std::size_t number = 1;
        for (const int n : numbers) {
            if (static_cast<std::size_t>(n) == number) ++number;
        }
        return missing(number);
    }
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    order.assign(static_cast<std::size_t>(first.shards), none);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const ShardHeader& h = parts[i].header;
        std::size_t& slot = order[static_cast<std::size_t>(h.shard - 1)];
        if (slot != none) {
            fault = Fault{parts[i].folder, 0, "shard " + std::to_string(h.shard) + " given twice"};
            return false;
        }
        slot = i;
    }
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (order[k] == none) return missing(k + 1);
    }
    // Slices one after the other from 0 to the total: then index k is sample k of the field.
    std::int64_t next = 0;
    for (const std::size_t i : order) {
        const ShardHeader& h = parts[i].header;
        if (h.begin != next || h.end < h.begin) {
            fault = Fault{"", 0, "the shards do not cover the strewn field"};
            return false;
        }
        next = h.end;
    }
    if (next != first.total) {
        fault = Fault{"", 0, "the shards do not cover the strewn field"};
        return false;
    }
    return true;
}

}  // namespace

bool checkShardSet(const std::vector<ShardPart>& parts, Fault& fault) {
    std::vector<std::size_t> order;
    return orderShards(parts, order, fault);
}

bool mergeShards(const std::vector<ShardPart>& parts, FieldCounts counts,
                 std::vector<SampleResult>& samples, Fault& fault) {
    std::vector<std::size_t> order;
    if (!orderShards(parts, order, fault)) return false;
    const std::int64_t total = parts.front().header.total;
    if (counts.massClasses < 1 || counts.perClass < 1 ||
        total != static_cast<std::int64_t>(counts.massClasses) * counts.perClass) {
        fault = Fault{parts.front().folder + "/shard.json", 0,
                      "counts " + std::to_string(total) + " samples, but the event has " +
                          std::to_string(counts.massClasses) + " mass classes of " +
                          std::to_string(counts.perClass) + " falls"};
        return false;
    }
    samples.clear();
    for (const std::size_t i : order) {
        const ShardPart& part = parts[i];
        const ShardHeader& h = part.header;
        const std::string samplesPath = part.folder + "/samples.csv";
        if (samplesChecksumOf(part.samplesText) != h.samplesChecksum) {
            fault = Fault{samplesPath, 0,
                          "does not match the checksum in " + part.folder +
                              "/shard.json: the file changed after shard " +
                              std::to_string(h.shard) + " was flown; fly that shard again"};
            return false;
        }
        if (!parseShardSamples(samplesPath, part.samplesText, h.begin, h.end - h.begin, counts,
                               samples, fault)) {
            return false;
        }
    }
    return true;
}

}  // namespace kestro
