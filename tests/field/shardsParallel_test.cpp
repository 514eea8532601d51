// A strewn field split into shards that GNU parallel flies as separate processes, then merged:
// every merged file is the bytes of one unsplit run. And the merge refuses a set of shards that
// does not make one field, saying which folder or file is at fault and writing nothing.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/testSupport.h"

namespace kestro {
namespace {

using test::fileExists;
using test::readFile;
using test::TempDir;
using test::writeFile;

struct ShellResult {
    int status = -1;  // exit status, or -1 when the shell did not exit normally
    std::string output;
    std::string errorOutput;
};

// Runs `script` with /bin/sh in `directory`. HOME points there too, so that GNU parallel keeps
// its own files out of the real home.
ShellResult runShell(const std::string& directory, const std::string& script) {
    TempDir capture;
    const std::string outPath = capture.file("stdout");
    const std::string errPath = capture.file("stderr");
    const std::string home = "HOME=" + directory;
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(directory.c_str()) != 0 || putenv(const_cast<char*>(home.c_str())) != 0) {
            _exit(127);
        }
        if (std::freopen(outPath.c_str(), "w", stdout) == nullptr ||
            std::freopen(errPath.c_str(), "w", stderr) == nullptr) {
            _exit(127);
        }
        execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ShellResult result;
    int waitStatus = 0;
    if (child > 0 && waitpid(child, &waitStatus, 0) == child && WIFEXITED(waitStatus)) {
        result.status = WEXITSTATUS(waitStatus);
    }
    result.output = readFile(outPath);
    result.errorOutput = readFile(errPath);
    return result;
}

// The built kestro-field, quoted for the shell.
std::string fieldProgram() {
    return "'" + test::fieldExecutable() + "'";
}

bool haveGnuParallel() {
    TempDir dir;
    const ShellResult r = runShell(dir.path(), "parallel --will-cite --version");
    return r.status == 0 && r.output.find("GNU parallel") != std::string::npos;
}

std::vector<std::string> fileNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::size_t lineCount(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// A 1 kg stone from 12 km at 1.5 km/s, 45 degrees (examples/stone-1kg.txt lower and slower,
// no output letters), with three mass classes of 40 samples each and an uncertainty on every kind
// of input.
const std::string stone =
    "lat=48.1\nlon=11.6\nalt=12000\nvel=1500\ninc=45\nazi=270\nmass=1.0\ndia=82\nloss=5\n"
    "cwx=true\ntnn=15\nmassmin=0.1\nmassmax=2\nmasscount=3\nsamples=40\nseed=7\n"
    "sigpos=200\nsigalt=300\nsigvel=50\nsiginc=1\nsigazi=1\nsigcw=0.05\nsigdens=0.1\n"
    "sigwvel=0.2\nsigwazi=10\n";

// Five rows, each drawn on its own in every sample.
const std::string windProfile = "0 240 4\n3000 250 9\n8000 260 25\n12000 270 36\n20000 270 7\n";

struct ShardedEvent {
    const char* why;
    std::string event;
    std::string profile;  // written as wind.txt when not empty
    std::string sigma;    // written as sigma.txt when not empty
};

const ShardedEvent shardedEvents[] = {
    {"constant wind", stone + "wazi=270\nwvel=12\n", "", ""},
    {"wind profile, every row drawn on its own",
     stone + "wdata=true\natmfile=wind.txt\nwindperrow=true\n", windProfile, ""},
    {"wind profile drawn by height, correlated",
     stone + "wdata=true\natmfile=wind.txt\nwindsigma=sigma.txt\nwindcorrelation=3000\n",
     windProfile, "0 1.5\n10000 3\n"},
};

TEST(FieldShardsThroughGnuParallel, MergedFilesAreTheBytesOfOneUnsplitRun) {
    ASSERT_TRUE(haveGnuParallel())
        << "GNU parallel is missing: scripts/install-deps.sh installs it";
    constexpr std::size_t classes = 3;
    constexpr std::size_t perClass = 41;  // the nominal fall and 40 samples
    for (const ShardedEvent& c : shardedEvents) {
        SCOPED_TRACE(c.why);
        TempDir dir;
        writeFile(dir.file("event.txt"), c.event);
        if (!c.profile.empty()) writeFile(dir.file("wind.txt"), c.profile);
        if (!c.sigma.empty()) writeFile(dir.file("sigma.txt"), c.sigma);

        const ShellResult whole = runShell(dir.path(), fieldProgram() + " event.txt -q -o one");
        ASSERT_EQ(whole.status, 0) << whole.errorOutput;
        const ShellResult shards =
            runShell(dir.path(), "parallel --will-cite " + fieldProgram() +
                                     " event.txt -q -o parts/{} --shard {}/3 ::: 1 2 3");
        ASSERT_EQ(shards.status, 0) << shards.errorOutput;
        // Given out of order: the merge puts the shards in place by their headers.
        const ShellResult merge =
            runShell(dir.path(), fieldProgram() + " merge -q -o merged parts/3 parts/1 parts/2");
        ASSERT_EQ(merge.status, 0) << merge.errorOutput;
        EXPECT_EQ(merge.output, "");
        EXPECT_EQ(merge.errorOutput, "");

        // Each shard holds its third of the 123 falls (41 rows and a header each).
        for (const char* part : {"parts/1", "parts/2", "parts/3"}) {
            EXPECT_EQ(lineCount(readFile(dir.file(part) + "/samples.csv")), perClass + 1) << part;
        }
        const std::vector<std::string> names = fileNames(dir.file("one"));
        ASSERT_EQ(fileNames(dir.file("merged")), names);
        for (const char* expected : {"impacts.csv", "fallline.csv", "finds.csv", "run.json"}) {
            EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
        }
        for (const std::string& name : names) {
            const std::string unsplit = readFile(dir.file("one/" + name));
            EXPECT_TRUE(unsplit == readFile(dir.file("merged/" + name)))
                << name << " differs between the unsplit and the merged run";
        }
        // The field is not degenerate: a row per fall, and the draws moved the landings apart.
        const std::string impacts = readFile(dir.file("one/impacts.csv"));
        EXPECT_EQ(lineCount(impacts), classes * perClass + 1);
        std::vector<std::string> rows;
        std::size_t start = impacts.find('\n') + 1;
        while (start < impacts.size()) {
            const std::size_t end = impacts.find('\n', start);
            rows.push_back(impacts.substr(start, end - start));
            start = end + 1;
        }
        std::sort(rows.begin(), rows.end());
        EXPECT_EQ(std::unique(rows.begin(), rows.end()), rows.end());
    }
}

// A merge started in another folder reads the wind profile and Kestro.ini the shards read (those
// beside the event, where the shards were flown), not the ones where it runs, and makes the bytes
// of the unsplit run.
TEST(FieldShardsMerge, FromAnotherWorkingDirectoryReadsTheShardsFiles) {
    const std::string event =
        "alt=3000\nvel=300\ninc=60\nazi=90\nmass=1\ndia=82\nwdata=true\natmfile=wind.txt\n"
        "masscount=1\nsamples=8\nsigvel=20\nsigwazi=15\n";
    TempDir dir;
    std::filesystem::create_directories(dir.file("flown"));
    std::filesystem::create_directories(dir.file("elsewhere"));
    writeFile(dir.file("flown/event.txt"), event);
    writeFile(dir.file("flown/wind.txt"), windProfile);
    writeFile(dir.file("flown/Kestro.ini"), "tmax=600\n");
    // Other files of the same names where the merge runs: reading these would change the field.
    writeFile(dir.file("elsewhere/wind.txt"), "0 90 30\n5000 90 30\n");
    writeFile(dir.file("elsewhere/Kestro.ini"), "tmax=500\n");
    const ShellResult flown =
        runShell(dir.file("flown"), fieldProgram() + " event.txt -q -o one && for k in 1 2; do " +
                                        fieldProgram() +
                                        " event.txt -q --shard $k/2 -o parts/$k || exit 1; done");
    ASSERT_EQ(flown.status, 0) << flown.errorOutput;
    const ShellResult merge =
        runShell(dir.file("elsewhere"), fieldProgram() + " merge -o ../merged ../flown/parts/*");
    ASSERT_EQ(merge.status, 0) << merge.errorOutput;
    EXPECT_EQ(merge.errorOutput, "");
    const std::vector<std::string> names = fileNames(dir.file("flown/one"));
    ASSERT_EQ(fileNames(dir.file("merged")), names);
    for (const std::string& name : names) {
        EXPECT_TRUE(readFile(dir.file("flown/one/" + name)) == readFile(dir.file("merged/" + name)))
            << name << " differs between the unsplit and the merged run";
    }
}

// One small event flown in three shards, a second one that differs only in its seed, and a
// third whose file is changed after its shards were flown; the merges below use them.
class FieldMergeRefuses : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = std::make_unique<TempDir>();
        // 1 kg from 3 km at 300 m/s: a few seconds of flight, so the shards are quick.
        const std::string event =
            "alt=3000\nvel=300\ninc=60\nazi=90\nmass=1\ndia=82\nwvel=8\nwazi=200\n"
            "masscount=1\nsamples=8\nsigvel=20\nsigwazi=15\n";
        writeFile(dir_->file("event.txt"), event + "seed=1\n");
        writeFile(dir_->file("reseeded.txt"), event + "seed=2\n");
        writeFile(dir_->file("changed.txt"), event + "seed=1\n");
        const ShellResult flown = runShell(
            dir_->path(), "for k in 1 2 3; do " + fieldProgram() +
                              " event.txt -q --shard $k/3 -o parts/$k && " + fieldProgram() +
                              " reseeded.txt -q --shard $k/3 -o other/$k && " + fieldProgram() +
                              " changed.txt -q --shard $k/3 -o changed/$k || exit 1; "
                              "done && echo sigwvel=0.1 >> changed.txt");
        ASSERT_EQ(flown.status, 0) << flown.errorOutput;
    }
    static void TearDownTestSuite() { dir_.reset(); }
    static std::unique_ptr<TempDir> dir_;
};

std::unique_ptr<TempDir> FieldMergeRefuses::dir_;

struct RefusedMerge {
    const char* why;
    const char* parts;   // the merge's arguments after -o
    const char* blames;  // the folder or file the message must name
    const char* cause;   // words the message must hold
};

const RefusedMerge refusedMerges[] = {
    {"a shard is missing", "parts/1 parts/3", "parts/1, parts/3", "shard 2 of 3 is missing"},
    {"a shard is given twice", "parts/1 parts/2 parts/2 parts/3", "parts/2", "given twice"},
    {"a shard of an event with another seed", "parts/1 other/2 parts/3", "other/2",
     "another strewn field"},
    {"the event changed after its shards were flown", "changed/1 changed/2 changed/3",
     "changed.txt", "changed since the shards were flown"},
};

TEST_F(FieldMergeRefuses, NamesTheCulpritInOneLineAndWritesNothing) {
    for (const RefusedMerge& c : refusedMerges) {
        SCOPED_TRACE(c.why);
        const ShellResult r =
            runShell(dir_->path(), fieldProgram() + " merge -o merged " + c.parts);
        EXPECT_NE(r.status, 0);
        EXPECT_EQ(r.output, "");
        EXPECT_EQ(r.errorOutput.rfind("kestro-field: ERROR: ", 0), 0u) << r.errorOutput;
        EXPECT_EQ(lineCount(r.errorOutput), 1u) << r.errorOutput;
        EXPECT_NE(r.errorOutput.find(c.blames), std::string::npos) << r.errorOutput;
        EXPECT_NE(r.errorOutput.find(c.cause), std::string::npos) << r.errorOutput;
        EXPECT_FALSE(fileExists(dir_->file("merged"))) << "the refused merge made its folder";
    }
    // The same shards in full do merge, so the refusals above are the faults named.
    const ShellResult good = runShell(dir_->path(), fieldProgram() + " merge -o good parts/*");
    EXPECT_EQ(good.status, 0) << good.errorOutput;
    EXPECT_TRUE(fileExists(dir_->file("good/impacts.csv")));
}

}  // namespace
}  // namespace kestro
