#include "cli/WindowProgram.h"

#include "cli/Texts.h"
#include "engine/FileStream.h"
#include "engine/Locale.h"
#include "engine/Texts.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace brixelon {

namespace {

constexpr const char* Name = "brixelon-fenster";
constexpr const char* Self = "/proc/self/exe";

std::string WindowProgramPath()
{
    // The program as it lies, not as it was called: through a link on the PATH, or by a
    // name the shell found.
    std::error_code error;
    const fs::path self = fs::read_symlink(Self, error);
    if (error)
        throw EFOpenError(Self, error.value());
    const fs::path beside = self.parent_path() / Name;
    if (fs::exists(beside, error))
        return beside;
    return (self.parent_path() / BRIXELON_LIBEXEC_FROM_BIN / Name).lexically_normal();
}

} // namespace

int StartWindows(const char* name, const std::vector<std::string>& files)
{
    try {
        const std::string program = WindowProgramPath();
        std::vector<char*> argv{const_cast<char*>(name)};
        for (const std::string& file : files)
            argv.push_back(const_cast<char*>(file.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // The command line is a package of its own; the windows come with another.
        if (errno == ENOENT) {
            std::fputs(ForTheTerminal(std::string("brixelon: ") + WindowsNotInstalled.Chosen() + "\n").c_str(), stderr);
            return 1;
        }
        throw EStreamError(WindowProgramNotStarted, program, errno);
    } catch (const std::exception& failure) {
        // As the commands report a failure: the sentence and why.
        const TMessage message = MessageOf(failure);
        std::fputs(ForTheTerminal("brixelon: " + message.sentence + ": " + message.reason + ".\n").c_str(), stderr);
        return 1;
    }
}

} // namespace brixelon
