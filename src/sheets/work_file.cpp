/*
 * Names work files by adding `.parcial-` and this process's id to a path, recognises them and
 * their -wal, -shm and -journal companions with one shared pattern, and sweeps a folder of those
 * whose process has ended.
 */
#include "sheets/work_file.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <regex>

namespace sheets {

namespace {

const std::regex &workFilePattern() {
    static const std::regex pattern(R"(^.+\.parcial-(\d+)(-wal|-shm|-journal)?$)");
    return pattern;
}

} // namespace

std::string workFileName(const std::string &path) {
    return path + ".parcial-" + std::to_string(::getpid());
}

bool isWorkFileName(const std::string &fileName) {
    return std::regex_match(fileName, workFilePattern());
}

void removeLeftoverWorkFiles(const std::string &folder) {
    namespace fs = std::filesystem;
    std::error_code failed;
    // With the error code, a folder that cannot be listed yields no entries instead of throwing.
    for (const fs::directory_entry &entry : fs::directory_iterator(folder, failed)) {
        std::smatch match;
        const std::string name = entry.path().filename().string();
        if (!std::regex_match(name, match, workFilePattern()))
            continue;
        const pid_t pid = static_cast<pid_t>(std::stol(match[1].str()));
        // kill with signal 0 only probes: ESRCH means no such process, while EPERM (alive, another
        // user's) keeps the file.
        if (pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH) {
            std::error_code ignored;
            fs::remove(entry.path(), ignored);
        }
    }
}

} // namespace sheets
