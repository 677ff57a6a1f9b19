/*
    glazewheel-place: puts copies of files into a folder the way Glazewheel's tools write their own
    (WholeFiles.h), for the release command, which writes its artefacts with it.

        glazewheel-place FOLDER FILE...
        glazewheel-place --check FOLDER NAME...

    Each FILE goes into FOLDER under its own name, the files one batch (docs/tools.md gives the
    rules); every other file in FOLDER is left alone. FOLDER is made if it is missing (the folder
    it goes into must be there). With --check nothing is written: FOLDER and each NAME's place in
    it are checked as they would be.
*/

#include "WholeFiles.h"

#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace
{

constexpr const char* usage = "usage: glazewheel-place FOLDER FILE...\n"
                              "       glazewheel-place --check FOLDER NAME...\n"
                              "Puts a copy of each FILE into FOLDER under its own name, each written whole beside its\n"
                              "place before any is put in place; other files in FOLDER stay as they are. A place that\n"
                              "holds a folder, device, FIFO or socket is refused; a symbolic link there is followed.\n"
                              "--check only checks FOLDER and the places of the NAMEs, writing nothing.\n";

std::string nameOf (const std::string& path)
{
    const auto slash = path.rfind ('/');
    return slash == std::string::npos ? path : path.substr (slash + 1);
}

/** Copies a file's bytes into file number i of the batch. */
void copyInto (WholeFiles::Batch& batch, size_t i, const std::string& source)
{
    const auto fail = [&source] (int error)
    { throw WholeFiles::Failure { "cannot read " + source + ": " + WholeFiles::reasonOf (error) }; };

    const auto descriptor = open (source.c_str(), O_RDONLY | O_CLOEXEC);

    if (descriptor < 0)
        fail (errno);

    std::vector<char> buffer (1 << 20);

    for (;;)
    {
        const auto count = read (descriptor, buffer.data(), buffer.size());

        if (count < 0 && errno == EINTR)
            continue;

        if (count < 0)
        {
            const auto error = errno;
            close (descriptor);
            fail (error);
        }

        if (count == 0)
            break;

        try
        {
            batch.write (i, buffer.data(), (size_t) count);
        }
        catch (...)
        {
            close (descriptor);
            throw;
        }
    }

    close (descriptor);
}

} // namespace

int main (int argc, char** argv)
{
    try
    {
        WholeFiles::holdInterruptions ("glazewheel-place");

        std::vector<std::string> args (argv + 1, argv + argc);
        const auto check = ! args.empty() && args.front() == "--check";

        if (check)
            args.erase (args.begin());

        if (args.size() < 2 || args.front().empty() || args.front().rfind ("-", 0) == 0)
        {
            std::fputs (usage, stderr);
            return 2;
        }

        const auto folder = args.front();
        const std::vector<std::string> files (args.begin() + 1, args.end());
        const auto placeFor = [&folder] (const std::string& file)
        { return folder + "/" + nameOf (file); };

        for (size_t i = 0; i < files.size(); ++i)
            for (size_t j = 0; j < i; ++j)
                if (nameOf (files[i]) == nameOf (files[j]))
                    throw WholeFiles::Failure { files[j] + " and " + files[i] + " have the same name" };

        if (check)
        {
            WholeFiles::checkFolder (folder);

            for (const auto& name : files)
                WholeFiles::placeOf (placeFor (name));

            return 0;
        }

        // Every place is checked and has its partial file before any byte is copied.
        WholeFiles::makeFolder (folder);
        WholeFiles::Batch batch;

        for (const auto& file : files)
            batch.add (placeFor (file));

        for (size_t i = 0; i < files.size(); ++i)
            copyInto (batch, i, files[i]);

        batch.commit();
    }
    catch (const WholeFiles::Failure& failure)
    {
        std::fprintf (stderr, "glazewheel-place: %s\n", failure.message.c_str());
        return 1;
    }

    return 0;
}
