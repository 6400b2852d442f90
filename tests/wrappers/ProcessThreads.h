#pragma once

// What a host process holds of a plug-in's library once it has closed it: its mapping and the
// threads it started.

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace processthreads
{
/** The names of the process's threads, sorted. */
inline std::vector<std::string> threadNames()
{
    std::vector<std::string> names;

    if (auto* dir = opendir ("/proc/self/task"))
    {
        while (auto* entry = readdir (dir))
        {
            if (entry->d_name[0] == '.')
                continue;

            std::ifstream comm (std::string ("/proc/self/task/") + entry->d_name + "/comm");
            std::string name;
            std::getline (comm, name);
            names.push_back (name);
        }

        closedir (dir);
    }

    std::sort (names.begin(), names.end());
    return names;
}

/** The process's threads once those that are ending have gone, waiting up to two seconds. */
inline std::vector<std::string> settledThreads (const std::vector<std::string>& expected)
{
    auto names = threadNames();

    for (int i = 0; i < 200 && names != expected; ++i)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
        names = threadNames();
    }

    return names;
}

inline std::string joined (const std::vector<std::string>& names)
{
    std::string text;

    for (const auto& n : names)
        text += "\"" + n + "\" ";

    return text;
}

inline bool isMapped (const std::string& library)
{
    std::ifstream maps ("/proc/self/maps");
    const auto real = std::filesystem::canonical (library).string();

    for (std::string line; std::getline (maps, line);)
        if (line.find (real) != std::string::npos)
            return true;

    return false;
}
} // namespace processthreads
