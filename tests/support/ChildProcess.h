#pragma once

// A program run by the tests as a user runs it: its standard output and error captured together
// through a pipe (or its standard error alone on a terminal of its own, a pseudo-terminal), its
// exit status as a shell reports it (128 + the signal's number when a signal ended it), and
// signals sent to it while it runs. The child starts with SIGINT, SIGTERM and SIGHUP at their
// defaults: a test command run in the background ignores SIGINT, which a child would keep.

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace support
{

struct Finished
{
    int exitCode;
    std::string output;
};

struct ChildOptions
{
    /** Runs as under `ulimit -f`, with SIGXFSZ ignored, so that a write beyond the limit fails
        (EFBIG) instead of killing it: a disk that fills up at that byte. */
    std::optional<rlim_t> fileSizeLimit;

    /** Where relative paths start; this program's when empty. */
    std::string workingDirectory;

    /** Standard error on a pseudo-terminal, whose output is what output() collects; standard
        output then goes to /dev/null. */
    bool errorOnTerminal = false;
};

class ChildProcess
{
public:
    /** Starts the program (an absolute path, then its arguments); a failure to start shows as
        exit code -1 or 126/127 with a reason in the output. */
    explicit ChildProcess (const std::vector<std::string>& command, const ChildOptions& options = {})
    {
        std::vector<std::string> arguments (command);
        std::vector<char*> argv;

        for (auto& a : arguments)
            argv.push_back (a.data());

        argv.push_back (nullptr);

        int fds[2] { -1, -1 };

        if (options.errorOnTerminal)
        {
            fds[0] = posix_openpt (O_RDWR | O_NOCTTY);

            if (fds[0] < 0 || grantpt (fds[0]) != 0 || unlockpt (fds[0]) != 0 || ptsname (fds[0]) == nullptr)
            {
                failure = "cannot make a pseudo-terminal";
                return;
            }

            fds[1] = open (ptsname (fds[0]), O_RDWR | O_NOCTTY);
        }
        else if (pipe (fds) != 0)
        {
            fds[0] = fds[1] = -1;
        }

        if (fds[0] < 0 || fds[1] < 0)
        {
            failure = "cannot make a pipe or terminal for the child";
            return;
        }

        pid = fork();

        if (pid == 0)
        {
            // Only async-signal-safe calls between fork and exec.
            if (options.errorOnTerminal)
            {
                const auto null = open ("/dev/null", O_WRONLY);
                dup2 (null, STDOUT_FILENO);
            }
            else
            {
                dup2 (fds[1], STDOUT_FILENO);
            }

            dup2 (fds[1], STDERR_FILENO);
            close (fds[0]);
            close (fds[1]);

            for (const auto number : { SIGINT, SIGTERM, SIGHUP })
                ::signal (number, SIG_DFL);

            if (options.fileSizeLimit.has_value())
            {
                const rlimit limit { *options.fileSizeLimit, *options.fileSizeLimit };

                if (::signal (SIGXFSZ, SIG_IGN) == SIG_ERR || setrlimit (RLIMIT_FSIZE, &limit) != 0)
                    _exit (126);
            }

            if (! options.workingDirectory.empty() && chdir (options.workingDirectory.c_str()) != 0)
                _exit (126);

            execv (argv[0], argv.data());
            _exit (127);
        }

        close (fds[1]);
        reader = fds[0];

        if (pid < 0)
            failure = "cannot fork";
    }

    ~ChildProcess()
    {
        if (pid > 0 && ! reaped)
        {
            kill (pid, SIGKILL);
            wait();
        }

        if (reader >= 0)
            close (reader);
    }

    ChildProcess (const ChildProcess&) = delete;
    ChildProcess& operator= (const ChildProcess&) = delete;

    /** Sends the child a signal. */
    void signal (int number) const
    {
        if (pid > 0 && ! reaped)
            kill (pid, number);
    }

    /** Reads what the child has written so far without waiting for more: true once the output
        holds `text`. */
    bool hasWritten (const std::string& text)
    {
        readAvailable (false);
        return output.find (text) != std::string::npos;
    }

    /** Waits for the child to end, reading all it writes. */
    Finished wait()
    {
        if (pid <= 0)
            return { -1, failure };

        readAvailable (true);
        int status = 0;

        while (waitpid (pid, &status, 0) < 0)
            if (errno != EINTR)
                return { -1, "lost the child process" };

        reaped = true;
        return { WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status), output };
    }

private:
    void readAvailable (bool untilTheEnd)
    {
        if (reader < 0)
            return;

        const auto flags = fcntl (reader, F_GETFL);
        fcntl (reader, F_SETFL, untilTheEnd ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK));
        char chunk[4096];

        for (;;)
        {
            const auto n = read (reader, chunk, sizeof (chunk));

            if (n > 0)
                output.append (chunk, (size_t) n);
            else if (n < 0 && errno == EINTR)
                continue;
            else
                break; // the end (or, from a terminal whose child has gone, EIO), or nothing yet
        }
    }

    pid_t pid = -1;
    int reader = -1;
    bool reaped = false;
    std::string output, failure;
};

/** Runs a program to its end. */
inline Finished runProgram (const std::vector<std::string>& command, const ChildOptions& options = {})
{
    return ChildProcess (command, options).wait();
}

} // namespace support
