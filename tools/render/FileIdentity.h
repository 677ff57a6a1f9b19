#pragma once

/*  Whether two paths name the same file, however they spell it. Included by the renderer's one
    source unit; everything here has internal linkage. */

#include <juce_core/juce_core.h>

#include <filesystem>
#include <system_error>

#include <sys/stat.h>

namespace
{

/*  A path with every link resolved: in the folders, and in the last name too when it is a link to
    where no file is yet, since writing through it would make that file. What does not exist yet
    is spelled plainly ("./" and "x/.." taken out). */
inline std::filesystem::path resolvedPath (const juce::File& file)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path path (file.getFullPathName().toStdString());

    // As many links in a row as the kernel follows before it gives up (ELOOP).
    for (int hops = 0; hops < 40 && fs::is_symlink (fs::symlink_status (path, error)); ++hops)
    {
        const auto target = fs::read_symlink (path, error);

        if (error)
            break;

        path = path.parent_path() / target; // an absolute target replaces the whole path
    }

    const auto resolved = fs::weakly_canonical (path, error);
    return error ? path.lexically_normal() : resolved;
}

/** True when both paths lead to one file: for files that exist, the same device and inode (hard
    links included); otherwise the same resolved path. */
inline bool isSameFile (const juce::File& a, const juce::File& b)
{
    struct stat first
    {
    }, second {};

    if (stat (a.getFullPathName().toRawUTF8(), &first) == 0 && stat (b.getFullPathName().toRawUTF8(), &second) == 0)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;

    return resolvedPath (a) == resolvedPath (b);
}

} // namespace
