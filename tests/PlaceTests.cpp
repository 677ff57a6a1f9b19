// glazewheel-place, the way the release command writes its artefacts, and the way every tool of
// Glazewheel writes its files (tools/output/WholeFiles.h), run as the release command runs it: it
// writes only the files it is given, leaving every other file of the folder alone, follows a link
// at a place, refuses what is not a file there (and a folder that is not one) before it writes
// anything, puts nothing in place unless every file is whole, and when interrupted removes its
// partial files and ends as the signal ends a program, the earlier files as they were.
//   place_tests path/to/glazewheel-place

#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{

namespace fs = std::filesystem;

std::string placeTool; // from the command line

std::string textOf (const fs::path& path)
{
    std::ifstream in (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

void writeText (const fs::path& path, const std::string& text)
{
    std::ofstream (path, std::ios::binary) << text;
}

struct PlaceTest : testing::Test
{
    fs::path scratch, sources, out;

    void SetUp() override
    {
        std::string pattern = testing::TempDir() + "glazewheel-place-XXXXXX";
        ASSERT_NE (mkdtemp (pattern.data()), nullptr);
        scratch = pattern;
        sources = scratch / "sources";
        out = scratch / "out";
        fs::create_directory (sources);

        for (const auto* name : { "a.exe", "b.deb", "SHA256SUMS" })
            writeText (sources / name, std::string ("new ") + name);
    }

    void TearDown() override
    {
        std::error_code error;
        fs::remove_all (scratch, error);
    }

    support::Finished place (const std::vector<std::string>& arguments)
    {
        std::vector<std::string> command { placeTool };
        command.insert (command.end(), arguments.begin(), arguments.end());
        return support::runProgram (command);
    }

    std::vector<std::string> theSources() const
    {
        return { (sources / "a.exe").string(), (sources / "b.deb").string(), (sources / "SHA256SUMS").string() };
    }

    /** Every entry under the scratch folder with its kind and, for a file, its text: what a run
        that refuses must leave as it was. */
    std::vector<std::string> snapshot() const
    {
        std::vector<std::string> entries;

        for (const auto& entry : fs::recursive_directory_iterator (scratch))
        {
            const auto status = fs::symlink_status (entry.path());
            auto line = entry.path().string() + " " + std::to_string ((int) status.type());

            if (status.type() == fs::file_type::regular)
                line += " " + textOf (entry.path());

            entries.push_back (line);
        }

        std::sort (entries.begin(), entries.end());
        return entries;
    }

    /** The partial files left anywhere under the scratch folder. */
    std::vector<std::string> partialFiles() const
    {
        std::vector<std::string> names;

        for (const auto& entry : fs::recursive_directory_iterator (scratch))
            if (entry.path().filename().string().find (".partial-") != std::string::npos)
                names.push_back (entry.path().string());

        return names;
    }
};

/*  Into a folder that holds other files (a user's thesis, an earlier release's file of another
    name): those stay as they are; an earlier file of a given name is replaced and keeps its
    permissions; a link at a place is followed, the file it leads to replaced and the link kept. A
    folder that is not there yet is made. */
TEST_F (PlaceTest, WritesOnlyItsFilesAndFollowsLinks)
{
    fs::create_directory (out);
    writeText (out / "thesis.txt", "mine");
    writeText (out / "Glazewheel-0.9.0-source.tar.gz", "an earlier release's");
    writeText (out / "a.exe", "earlier");
    ASSERT_EQ (chmod ((out / "a.exe").c_str(), 0600), 0);
    writeText (scratch / "elsewhere.deb", "earlier");
    fs::create_symlink ("../elsewhere.deb", out / "b.deb");

    auto arguments = theSources();
    arguments.insert (arguments.begin(), out.string());
    const auto run = place (arguments);
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (run.output, "");

    EXPECT_EQ (textOf (out / "thesis.txt"), "mine");
    EXPECT_EQ (textOf (out / "Glazewheel-0.9.0-source.tar.gz"), "an earlier release's");
    EXPECT_EQ (textOf (out / "a.exe"), "new a.exe");
    EXPECT_EQ (fs::status (out / "a.exe").permissions(), fs::perms (0600));
    EXPECT_TRUE (fs::is_symlink (out / "b.deb"));
    EXPECT_EQ (textOf (scratch / "elsewhere.deb"), "new b.deb");
    EXPECT_EQ (textOf (out / "SHA256SUMS"), "new SHA256SUMS");
    EXPECT_EQ (partialFiles(), std::vector<std::string>());

    // A folder that is not there yet, in one that is.
    const auto fresh = scratch / "fresh";
    arguments[0] = fresh.string();
    ASSERT_EQ (place (arguments).exitCode, 0);
    EXPECT_EQ (textOf (fresh / "SHA256SUMS"), "new SHA256SUMS");

    // --check looks and writes nothing, not even the folder.
    const auto checked = place ({ "--check", (scratch / "unmade").string(), "a.exe", "b.deb" });
    EXPECT_EQ (checked.exitCode, 0) << checked.output;
    EXPECT_FALSE (fs::exists (scratch / "unmade"));
}

/*  What it refuses, before anything is written, in one line: a place that holds a folder, a FIFO,
    a socket or (through a link) a device; a folder that is a file; a folder whose folder is
    missing; two files of one name; and a file it cannot read, after the others are written beside
    their places, none of which is then put in place. */
TEST_F (PlaceTest, RefusesWhatIsNotAFileAndPutsNothingInPlaceUnlessAllIsWhole)
{
    fs::create_directory (out);
    writeText (out / "thesis.txt", "mine");
    writeText (out / "a.exe", "earlier");
    const auto blocked = scratch / "blocked", piped = scratch / "piped", socketed = scratch / "socketed", nulled = scratch / "nulled";

    for (const auto& folder : { blocked, piped, socketed, nulled })
        fs::create_directory (folder);

    fs::create_directory (blocked / "b.deb");
    ASSERT_EQ (mkfifo ((piped / "b.deb").c_str(), 0644), 0);
    fs::create_symlink ("/dev/null", nulled / "SHA256SUMS");

    const auto socketFd = socket (AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const auto socketPath = (socketed / "a.exe").string();
    ASSERT_LT (socketPath.size(), sizeof (address.sun_path));
    std::strcpy (address.sun_path, socketPath.c_str());
    ASSERT_EQ (bind (socketFd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)), 0);

    const auto into = [] (const fs::path& folder, std::vector<std::string> files)
    {
        files.insert (files.begin(), folder.string());
        return files;
    };
    const auto named = [] (const fs::path& path)
    { return path.string(); };

    struct Case
    {
        std::vector<std::string> arguments;
        std::string says;
    };

    const auto all = theSources();
    const Case cases[] {
        { into (blocked, all), "cannot write " + named (blocked / "b.deb") + ": it is a folder, not a file; left as it is" },
        { into (piped, all), "cannot write " + named (piped / "b.deb") + ": it is a FIFO, not a file; left as it is" },
        { into (socketed, all), "cannot write " + named (socketed / "a.exe") + ": it is a socket, not a file; left as it is" },
        { into (nulled, all), "cannot write " + named (nulled / "SHA256SUMS") + " (a link to /dev/null): it is a device, not a file; left as it is" },
        { into (out / "thesis.txt", all), "cannot write into " + named (out / "thesis.txt") + ": it is a file, not a folder; left as it is" },
        { into (scratch / "missing" / "out", all), "cannot make the folder " + named (scratch / "missing" / "out") + ": No such file or directory" },
        { into (out, { all[0], named (scratch / "a.exe") }), all[0] + " and " + named (scratch / "a.exe") + " have the same name" },
        { into (out, { all[0], all[1], named (sources / "missing.zip") }), "cannot read " + named (sources / "missing.zip") + ": No such file or directory" },
        { { "--check", piped.string(), "a.exe", "b.deb" }, "cannot write " + named (piped / "b.deb") + ": it is a FIFO, not a file; left as it is" },
    };

    writeText (scratch / "a.exe", "another a.exe");
    const auto before = snapshot();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.says);
        const auto run = place (c.arguments);
        EXPECT_EQ (run.exitCode, 1);
        EXPECT_EQ (run.output, "glazewheel-place: " + c.says + "\n");
        EXPECT_EQ (snapshot(), before);
    }

    EXPECT_TRUE (fs::is_character_file ("/dev/null"));
    close (socketFd);
}

/*  SIGINT (Ctrl-C) or SIGTERM while it writes: the partial files go, the earlier files stay, one
    line says so, and the tool ends as the signal ends a program (exit status 130 or 143 in a
    shell). The last source is a FIFO kept open, so the tool is caught in the middle of it. */
TEST_F (PlaceTest, AnInterruptionLeavesTheEarlierFiles)
{
    fs::create_directory (out);
    const auto fifo = sources / "c.zip";
    ASSERT_EQ (mkfifo (fifo.c_str(), 0644), 0);

    for (const auto number : { SIGINT, SIGTERM })
    {
        SCOPED_TRACE (number);
        writeText (out / "a.exe", "earlier");
        writeText (out / "c.zip", "earlier");

        // Opened for reading and writing, so that it never blocks and the tool never sees its end.
        const auto writer = open (fifo.c_str(), O_RDWR);
        ASSERT_GE (writer, 0);
        ASSERT_EQ (write (writer, "some bytes", 10), 10);

        support::ChildProcess tool ({ placeTool, out.string(), (sources / "a.exe").string(), fifo.string() });

        for (int i = 0; i < 1000 && partialFiles().size() < 2; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));

        ASSERT_EQ (partialFiles().size(), 2u) << "the tool never began";
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        tool.signal (number);
        const auto finished = tool.wait();
        close (writer);

        EXPECT_EQ (finished.exitCode, 128 + number) << finished.output;
        EXPECT_EQ (finished.output, "glazewheel-place: interrupted; not written: " + (out / "a.exe").string() + ", " + (out / "c.zip").string()
                                        + " (any earlier file of that name is untouched)\n");
        EXPECT_EQ (textOf (out / "a.exe"), "earlier");
        EXPECT_EQ (textOf (out / "c.zip"), "earlier");
        EXPECT_EQ (partialFiles(), std::vector<std::string>());
    }
}

} // namespace

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s path/to/glazewheel-place\n", argv[0]);
        return 2;
    }

    placeTool = argv[1];
    return RUN_ALL_TESTS();
}
