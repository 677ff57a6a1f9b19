#pragma once

/*
    How Glazewheel's tools write their files: the renderer, the preset tool, and the release
    command through glazewheel-place (PlaceFiles.cpp). Whole or not at all, and never over
    anything that is not a file; docs/tools.md ("How the tools write files") gives the rules.

    POSIX only (the tools are Linux tools), no JUCE, internal linkage: a header for each tool's
    one source unit.
*/

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>

namespace WholeFiles
{
namespace
{

    /** A failure to report: one line on standard error and a non-zero exit. */
    struct Failure
    {
        std::string message;
    };

    inline std::string reasonOf (int error) { return std::strerror (error); }

    /** The partial files being written, which an interruption removes: a batch holds the lock while
        it makes one and while it renames them into place, so that neither is cut in half. */
    struct Pending
    {
        std::mutex lock;
        std::vector<std::string> partials, places;

        static Pending& get()
        {
            static Pending pending;
            return pending;
        }

        void add (const std::string& partial, const std::string& place)
        {
            partials.push_back (partial);
            places.push_back (place);
        }

        void remove (const std::string& partial)
        {
            const auto at = std::find (partials.begin(), partials.end(), partial);

            if (at != partials.end())
            {
                places.erase (places.begin() + (at - partials.begin()));
                partials.erase (at);
            }
        }
    };

    /*  On SIGINT, SIGTERM or SIGHUP: removes every partial file still being written, says so, and
        ends the program as the signal would have. The signals are held in every thread and taken by a
        thread of their own (sigwait), so that this runs as ordinary code, after any batch that is
        being made or put in place. Call it first in main, before any other thread starts. A signal
        that the program started with ignored (a background job's SIGINT) stays ignored. */
    inline void holdInterruptions (const std::string& tool)
    {
        sigset_t signals;
        sigemptyset (&signals);

        for (const auto number : { SIGINT, SIGTERM, SIGHUP })
        {
            struct sigaction current
            {
            };

            if (sigaction (number, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
                sigaddset (&signals, number);
        }

        if (pthread_sigmask (SIG_BLOCK, &signals, nullptr) != 0)
            throw Failure { "cannot hold off interruptions" };

        std::thread ([signals, tool]
                     {
                     int number = 0;

                     while (sigwait (&signals, &number) != 0)
                     {
                     }

                     auto& pending = Pending::get();
                     const std::lock_guard<std::mutex> held (pending.lock);
                     std::string unwritten;

                     for (size_t i = 0; i < pending.partials.size(); ++i)
                     {
                         unlink (pending.partials[i].c_str());
                         unwritten += (i == 0 ? "" : ", ") + pending.places[i];
                     }

                     // On a line of its own, should a tool's progress line stand on the terminal.
                     if (isatty (STDERR_FILENO) != 0)
                         std::fputs ("\r\033[K", stderr);

                     if (unwritten.empty())
                         std::fprintf (stderr, "%s: interrupted\n", tool.c_str());
                     else
                         std::fprintf (stderr, "%s: interrupted; not written: %s (any earlier file of that name is untouched)\n",
                                       tool.c_str(), unwritten.c_str());

                     std::fflush (stderr);

                     // The signal's own ending, so that a shell running this in a loop stops too.
                     sigset_t one;
                     sigemptyset (&one);
                     sigaddset (&one, number);
                     std::signal (number, SIG_DFL);
                     pthread_sigmask (SIG_UNBLOCK, &one, nullptr);
                     raise (number);
                     _exit (128 + number); })
            .detach();
    }

    /** What kind of thing a mode says is there, for a refusal. */
    inline const char* kindOf (mode_t mode)
    {
        if (S_ISREG (mode))
            return "a file";

        if (S_ISDIR (mode))
            return "a folder";

        if (S_ISCHR (mode) || S_ISBLK (mode))
            return "a device";

        if (S_ISFIFO (mode))
            return "a FIFO";

        if (S_ISSOCK (mode))
            return "a socket";

        return "not a regular file";
    }

    /** Where writing to path puts the file: path itself, or where the symbolic links there lead (a
        link to where no file is yet included: the file is made there). Throws when a folder, device,
        FIFO or socket is there; sets existing to the file's status when one is. */
    inline std::string placeOf (const std::string& path, struct stat* existing = nullptr)
    {
        auto place = path;

        // As many links in a row as the kernel follows before it gives up (ELOOP).
        for (int hops = 0;; ++hops)
        {
            struct stat info
            {
            };

            if (lstat (place.c_str(), &info) != 0)
            {
                if (errno == ENOENT)
                    return place;

                throw Failure { "cannot write " + path + ": " + reasonOf (errno) };
            }

            if (S_ISREG (info.st_mode))
            {
                if (existing != nullptr)
                    *existing = info;

                return place;
            }

            if (! S_ISLNK (info.st_mode))
                throw Failure { "cannot write " + path + (place == path ? "" : " (a link to " + place + ")") + ": it is "
                                + kindOf (info.st_mode) + ", not a file; left as it is" };

            if (hops == 40)
                throw Failure { "cannot write " + path + ": " + reasonOf (ELOOP) };

            std::vector<char> target ((size_t) info.st_size + 2);
            const auto length = readlink (place.c_str(), target.data(), target.size());

            if (length < 0 || (size_t) length >= target.size())
                throw Failure { "cannot write " + path + ": cannot read the link " + place };

            const std::string to (target.data(), (size_t) length);
            const auto slash = place.rfind ('/');
            place = to.front() == '/' || slash == std::string::npos ? to : place.substr (0, slash + 1) + to;
        }
    }

    /** The hidden name beside a place that a partial file takes, made new for each file. */
    inline std::string partialNameFor (const std::string& place)
    {
        static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        static std::mt19937 random { std::random_device {}() };
        std::uniform_int_distribution<size_t> pick (0, sizeof (letters) - 2);

        const auto slash = place.rfind ('/');
        std::string name = (slash == std::string::npos ? "" : place.substr (0, slash + 1)) + "."
                           + (slash == std::string::npos ? place : place.substr (slash + 1)) + ".partial-";

        for (int i = 0; i < 6; ++i)
            name += letters[pick (random)];

        return name;
    }

    //==============================================================================
    /** Files written whole and put in place together (see the top of this file). */
    class Batch
    {
    public:
        Batch() = default;
        Batch (const Batch&) = delete;
        Batch& operator= (const Batch&) = delete;

        ~Batch() { discard(); }

        /** Checks a file's place and makes its partial file; returns its number in the batch. */
        size_t add (const std::string& path)
        {
            struct stat existing
            {
            };

            File file;
            file.path = path;
            file.place = placeOf (path, &existing);

            auto& pending = Pending::get();
            const std::lock_guard<std::mutex> held (pending.lock);

            for (int attempt = 0; file.descriptor < 0; ++attempt)
            {
                file.partial = partialNameFor (file.place);
                file.descriptor = open (file.partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);

                if (file.descriptor < 0 && (errno != EEXIST || attempt == 100))
                    throw Failure { "cannot write " + path + ": " + reasonOf (errno) };
            }

            pending.add (file.partial, file.path);
            files.push_back (file);

            // A replaced file's permissions carry over; a new one's are the umask's.
            if (existing.st_nlink != 0 && fchmod (file.descriptor, existing.st_mode & 0777) != 0)
                fail (files.back(), errno);

            return files.size() - 1;
        }

        /** The descriptor that file number i's bytes go to, for writers that place them themselves
            (seeking back to a header, say). */
        int descriptor (size_t i) const noexcept { return files[i].descriptor; }

        const std::string& pathOf (size_t i) const noexcept { return files[i].path; }

        /** Writes all the bytes to file number i, or throws. */
        void write (size_t i, const void* data, size_t size)
        {
            auto* bytes = static_cast<const char*> (data);

            while (size > 0)
            {
                const auto written = ::write (files[i].descriptor, bytes, size);

                if (written < 0 && errno == EINTR)
                    continue;

                if (written <= 0)
                    fail (files[i], written < 0 ? errno : ENOSPC);

                bytes += written;
                size -= (size_t) written;
            }
        }

        /** Records a failure of file number i that its writer found, and throws it. */
        [[noreturn]] void fail (size_t i, int error) { fail (files[i], error); }

        /** Syncs every file to disk, then renames each into its place in the order they were added,
            with interruptions held off until the last is in place; or throws, having removed every
            partial file not yet in place. */
        void commit()
        {
            for (auto& file : files)
            {
                if (fsync (file.descriptor) != 0)
                    fail (file, errno);

                const auto descriptor = file.descriptor;
                file.descriptor = -1;

                if (close (descriptor) != 0)
                    fail (file, errno);
            }

            auto& pending = Pending::get();
            const std::lock_guard<std::mutex> held (pending.lock);

            // What is at each place now: something may have taken it while the files were written.
            for (const auto& file : files)
                if (placeOf (file.path) != file.place)
                    throw Failure { "cannot write " + file.path + ": it changed while it was written; left as it is" };

            for (auto& file : files)
            {
                if (std::rename (file.partial.c_str(), file.place.c_str()) != 0)
                    throw Failure { "cannot put " + file.path + " in place: " + reasonOf (errno) };

                pending.remove (file.partial);
                file.partial.clear();
            }

            files.clear();
        }

        /** Removes every partial file not yet in place. */
        void discard() noexcept
        {
            auto& pending = Pending::get();
            const std::lock_guard<std::mutex> held (pending.lock);

            for (auto& file : files)
            {
                if (file.descriptor >= 0)
                    close (file.descriptor);

                if (! file.partial.empty())
                {
                    unlink (file.partial.c_str());
                    pending.remove (file.partial);
                }
            }

            files.clear();
        }

    private:
        struct File
        {
            std::string path, place, partial;
            int descriptor = -1;
        };

        [[noreturn]] static void fail (const File& file, int error)
        {
            throw Failure { "writing " + file.path + " failed: " + reasonOf (error) };
        }

        std::vector<File> files;
    };

    /** Whether files can be written into folder: true when it is a folder (or a link to one), false
        when nothing is there yet; throws when something else is there. */
    inline bool checkFolder (const std::string& folder)
    {
        struct stat info
        {
        };

        if (stat (folder.c_str(), &info) != 0)
        {
            if (errno == ENOENT)
                return false;

            throw Failure { "cannot write into " + folder + ": " + reasonOf (errno) };
        }

        if (! S_ISDIR (info.st_mode))
            throw Failure { "cannot write into " + folder + ": it is " + std::string (kindOf (info.st_mode)) + ", not a folder; left as it is" };

        return true;
    }

    /** Makes a folder for files to be written into, unless there is one (or a link to one); the folder
        it goes into must be there. Throws when something else is there. */
    inline void makeFolder (const std::string& folder)
    {
        if (! checkFolder (folder) && mkdir (folder.c_str(), 0777) != 0)
            throw Failure { "cannot make the folder " + folder + ": " + reasonOf (errno) };
    }

} // namespace
} // namespace WholeFiles
