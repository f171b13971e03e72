/*
 * Turns an strace log into calls and replays them to learn which file was written, synced and
 * renamed when. ParseTrace joins the halves of split calls and stamps each call with the log lines
 * where it began and returned, and those line numbers are the clock for every later question. The
 * FileHistory constructor sorts these moments, notes the files behind a call's fds at its start
 * and applies its effect at its return. Files are tracked by number while names_ maps changing
 * names to them, so a rename moves keys and leaves recorded writes and syncs valid. The queries
 * then only read what the constructor gathered.
 */
#include "Trace.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>
#include <sys/stat.h>

namespace brixelon::test {

namespace {

constexpr std::size_t None = std::string_view::npos;

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

// Splits "a, "b,c", {d, e}) = 0" at its commas up to the closing parenthesis, which `end`
// gets (None when the text ends first, as for a call that never returned).
std::vector<std::string> Split(std::string_view text, std::size_t& end)
{
    std::vector<std::string> arguments;
    std::size_t start = 0;
    // Only brackets opened inside the argument list count here, as the caller has already cut off
    // the call's own "(". A ")" at depth 0 therefore ends the list. For `3</a,b>, "x", 1) = 1` the
    // result is three arguments and end is 15.
    int depth = 0;
    end = None;
    for (std::size_t at = 0; at < text.size() && end == None; ++at) {
        const char c = text[at];
        if (c == '"') {
            // Steps over a backslash together with the character after it, so that \" does not end
            // the string. Commas and brackets inside the quotes never reach the branches below.
            for (++at; at < text.size() && text[at] != '"'; ++at)
                at += text[at] == '\\';
        } else if (c == '<') {
            at = std::min(text.find('>', at), text.size()); // an fd's path
        } else if (c == '(' || c == '[' || c == '{') {
            ++depth;
        } else if (c == ')' && depth == 0) {
            end = at;
        } else if (c == ')' || c == ']' || c == '}') {
            --depth;
        } else if (c == ',' && depth == 0) {
            arguments.emplace_back(Trimmed(text.substr(start, at - start)));
            start = at + 1;
        }
    }
    const std::string_view last = Trimmed(text.substr(std::min(start, text.size()), end == None ? None : end - start));
    // An empty list, as in "sync()", gives no arguments, while an empty piece after a comma is
    // kept so that later positions stay right.
    if (!last.empty() || !arguments.empty())
        arguments.emplace_back(last);
    return arguments;
}

// Text as strace escapes it in strings and paths: \n, \t, \", \\, \x41, \101.
std::string Unescaped(std::string_view text)
{
    std::string plain;
    for (std::size_t at = 0; at < text.size(); ++at) {
        // A lone backslash at the very end has nothing to escape and is kept as it is.
        if (text[at] != '\\' || at + 1 == text.size()) {
            plain += text[at];
            continue;
        }
        const char c = text[++at];
        if (c == 'x' && at + 2 < text.size()) {
            plain += static_cast<char>(std::stoi(std::string(text.substr(at + 1, 2)), nullptr, 16));
            at += 2;
        } else if (c >= '0' && c <= '7') {
            // Takes at most three octal digits, so \1012 becomes "A2". Each escape yields one
            // byte: \303\251 gives the two UTF-8 bytes of é.
            std::size_t digits = 1;
            while (digits < 3 && at + digits < text.size() && text[at + digits] >= '0' && text[at + digits] <= '7')
                ++digits;
            plain += static_cast<char>(std::stoi(std::string(text.substr(at, digits)), nullptr, 8));
            at += digits - 1;
        } else {
            plain += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c == 'v' ? '\v' : c == 'f' ? '\f' : c;
        }
    }
    return plain;
}

// A string argument's text, without its quotes and the "..." of a cut one.
std::string Unquoted(std::string_view argument)
{
    if (argument.size() < 2 || argument.front() != '"')
        return std::string(argument);
    // The search skips two characters at an escape and can end one past the text when the closing
    // quote is missing; substr then simply takes what there is.
    std::size_t close = 1;
    while (close < argument.size() && argument[close] != '"')
        close += argument[close] == '\\' ? std::size_t{2} : std::size_t{1};
    return Unescaped(argument.substr(1, close - 1));
}

// An fd as -y prints it: its number (or AT_FDCWD) and the path behind it, that of an unnamed
// or removed file with " (deleted)".
struct Fd {
    std::string number;
    std::string key;
    std::string path;
};

// Gives nothing for arguments that are not fds, which callers rely on to tell them apart. The key
// is what names_ is searched by, and the path is what relative names are joined to.
std::optional<Fd> FdOf(std::string_view argument)
{
    const std::size_t open = argument.find('<');
    const std::size_t close = argument.rfind('>');
    // An empty number has to be refused here, since all_of below would accept it.
    if (open == None || open == 0 || close == None || close < open)
        return std::nullopt;
    const std::string_view number = argument.substr(0, open);
    // A quoted string such as "a<b>" contains angle brackets too, but what stands before its "<"
    // is not a number.
    if (number != "AT_FDCWD" && !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const std::string path = Unescaped(argument.substr(open + 1, close - open - 1));
    // Handles the mark printed behind the bracket, 5</d/a>(deleted). The key becomes "/d/a
    // (deleted)", the same form that Replay and Move give to a name that has been removed or
    // replaced.
    const bool deleted = argument.substr(close + 1) == "(deleted)";
    return Fd{std::string(number), deleted ? path + " (deleted)" : path, path};
}

TracedCall Parsed(pid_t thread, std::string_view text, std::size_t entered, std::size_t returned)
{
    TracedCall call;
    call.thread = thread;
    const std::size_t open = text.find('(');
    call.name = std::string(text.substr(0, open));
    std::size_t end = None;
    if (open != None)
        call.arguments = Split(text.substr(open + 1), end);
    if (end != None) {
        // `end` counts from the character after "(", hence the two added ones: the first passes
        // "(", the second ")".
        const std::string_view rest = text.substr(open + 1 + end + 1);
        const std::size_t equals = rest.find(" = ");
        if (equals != None)
            call.result = std::string(Trimmed(rest.substr(equals + 3)));
    }
    call.entered = entered;
    // Log lines are counted from 1, so 0 is free to mean that the call never returned.
    call.returned = call.result.empty() ? 0 : returned;
    return call;
}

std::string Normal(const std::string& path)
{
    // Works on the text alone, without asking the disk, because the traced files may be gone by
    // now. "/d/x/../y/" becomes "/d/y"; the loop drops the slash that lexically_normal keeps, but
    // leaves "/" whole. Keys must all have this form to be found again.
    std::string normal = std::filesystem::path(path).lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/')
        normal.pop_back();
    return normal;
}

// The argument that names the file a call writes to, None for a call that writes nothing.
std::size_t WrittenArgument(const std::string& name)
{
    static const std::set<std::string> first = {"write",     "writev",    "pwrite64", "pwritev",  "pwritev2",
                                                "ftruncate", "fallocate", "sendfile", "sendfile64"};
    if (first.contains(name))
        return 0;
    // Both calls take the source fd and its offset first, so the target fd is the third argument.
    return name == "copy_file_range" || name == "splice" ? 2 : None;
}

} // namespace

std::string TracedCall::Shown() const
{
    std::string shown = std::to_string(thread) + " " + name + "(";
    for (std::size_t at = 0; at < arguments.size(); ++at)
        shown += (at == 0 ? "" : ", ") + arguments[at];
    return shown + ")" + (result.empty() ? " <killed>" : " = " + result);
}

std::string Listing(const std::vector<TracedCall>& calls, const std::string& directory)
{
    std::string listing;
    for (const TracedCall& call : calls) {
        // An open names its file in its result; its directory argument is where the program runs.
        const bool named = call.name.starts_with("open") || call.name == "creat"
                               ? call.result.find(directory) != None
                               : std::any_of(call.arguments.begin(), call.arguments.end(), [&](const std::string& argument) {
                                     return argument.find(directory) != None;
                                 });
        if (WrittenArgument(call.name) == None && named)
            listing += call.Shown() + "\n";
    }
    return listing;
}

bool TracedCall::Succeeded() const
{
    // strace prints -1 and the error's name for a failure, and "?" where there is no return value.
    return !result.empty() && result.front() != '-' && result.front() != '?';
}

std::vector<TracedCall> ParseTrace(const std::string& log)
{
    constexpr std::string_view unfinished = " <unfinished ...>";
    constexpr std::string_view resumed = " resumed>";
    std::vector<TracedCall> calls;
    // Holds copies of the text, since `rest` only views `line`, which the next getline overwrites.
    // One entry per thread is enough, because a thread is in one call at a time.
    std::map<pid_t, std::pair<std::string, std::size_t>> halves; // what a thread began, and where
    std::istringstream lines(log);
    std::string line;
    for (std::size_t number = 1; std::getline(lines, line); ++number) {
        std::string_view rest(line);
        pid_t thread = 0;
        for (; !rest.empty() && std::isdigit(static_cast<unsigned char>(rest.front())); rest.remove_prefix(1))
            thread = thread * 10 + (rest.front() - '0');
        rest = Trimmed(rest);
        if (rest.starts_with("+++") || rest.starts_with("---"))
            continue; // the end of a thread, a signal
        if (rest.starts_with("<... ")) {
            const std::size_t close = rest.find(resumed);
            const auto half = halves.find(thread);
            if (close == None || half == halves.end())
                continue;
            const std::string whole = half->second.first + std::string(rest.substr(close + resumed.size()));
            calls.push_back(Parsed(thread, whole, half->second.second, number));
            halves.erase(half);
        } else if (rest.ends_with(unfinished)) {
            halves[thread] = {std::string(rest.substr(0, rest.size() - unfinished.size())), number};
        } else {
            calls.push_back(Parsed(thread, rest, number, number));
        }
    }
    for (const auto& [thread, half] : halves) // killed within the call
        calls.push_back(Parsed(thread, half.first, half.second, 0));
    return calls;
}

FileHistory::FileHistory(const std::vector<TracedCall>& calls, const std::string& directory)
    : directory_(Normal(directory))
{
    struct stat info {};
    if (stat(directory_.c_str(), &info) == 0)
        device_ = info.st_dev;
    // Each fd stands for the file behind it as the call began; what the call did counts from
    // its return.
    struct Point {
        std::size_t line;
        bool returned;
        std::size_t call;
        bool operator<(const Point& other) const
        {
            // A call logged on one line has both points there, and its start must come first: it
            // fills the file numbers that Replay reads at the return.
            return line != other.line ? line < other.line : returned < other.returned;
        }
    };
    std::vector<Point> points;
    for (std::size_t at = 0; at < calls.size(); ++at) {
        points.push_back({calls[at].entered, false, at});
        // A call that was killed gets no return point, so it is never replayed.
        if (calls[at].returned != 0)
            points.push_back({calls[at].returned, true, at});
    }
    std::stable_sort(points.begin(), points.end());
    // For each call, one number per argument, -1 where the argument is no fd. They are taken at
    // the start because another thread may rename the file before the call returns: a write to
    // 3</d/.tmp> still counts for the right file when .tmp has become "out" meanwhile.
    std::vector<std::vector<int>> files(calls.size());
    for (const Point& point : points) {
        const TracedCall& call = calls[point.call];
        if (point.returned) {
            if (call.Succeeded())
                Replay(call, files[point.call]);
            continue;
        }
        for (const std::string& argument : call.arguments) {
            const auto fd = FdOf(argument);
            // Learns the fd's current key even from calls that fail later, and for fds opened
            // before the trace began. AT_FDCWD is no real number and is left out.
            if (fd && fd->number != "AT_FDCWD")
                fds_[fd->number] = fd->key;
            files[point.call].push_back(fd ? File(fd->key) : -1);
        }
    }
}

int FileHistory::File(const std::string& key)
{
    // The next free number is used only when the key is new, and `made` then adds 1. Numbers are
    // never reused, so spans recorded earlier stay unambiguous.
    const auto [found, made] = names_.try_emplace(key, files_);
    files_ += made;
    return found->second;
}

std::string FileHistory::Resolved(const TracedCall& call, std::size_t directoryArgument, std::size_t pathArgument) const
{
    const std::string path = Unquoted(call.arguments.at(pathArgument));
    if (path.starts_with('/'))
        return Normal(path);
    // AT_FDCWD is printed with its path as well and passes through FdOf like any directory fd.
    // Calls without a directory argument pass None and start from directory_.
    const auto directory = directoryArgument == None ? std::nullopt : FdOf(call.arguments.at(directoryArgument));
    return Normal((directory ? directory->path : directory_) + "/" + path);
}

void FileHistory::Replay(const TracedCall& call, const std::vector<int>& files)
{
    const std::string& name = call.name;
    const auto has = [&](std::size_t argument, std::string_view flag) {
        return call.arguments.size() > argument && call.arguments[argument].find(flag) != None;
    };
    if (name == "open" || name == "openat" || name == "openat2" || name == "creat") {
        const auto fd = FdOf(call.result);
        if (!fd)
            return;
        fds_[fd->number] = fd->key;
        // The flags follow the path, which openat and openat2 put behind a directory fd. openat2
        // prints its flags inside a {…} structure, which Split keeps as one argument. For creat
        // the position does not exist and `has` answers false.
        const std::size_t flags = name == "open" ? 1 : 2;
        if (has(flags, "O_EXCL") || has(flags, "O_TMPFILE"))
            names_[fd->key] = files_++; // a file of its own, whatever stood at the name before
        // Emptying a file changes it too, so it needs a sync like any write.
        if (name == "creat" || has(flags, "O_TRUNC"))
            writes_.push_back({File(fd->key), call.entered, call.returned});
        File(fd->key);
    } else if (name == "rename" || name == "renameat" || name == "renameat2") {
        const bool at = name != "rename";
        const std::string from = at ? Resolved(call, 0, 1) : Resolved(call, None, 0);
        const std::string to = at ? Resolved(call, 2, 3) : Resolved(call, None, 1);
        const bool exchange = has(4, "RENAME_EXCHANGE");
        Move(from, to, exchange);
        // Move has already given `from` a number and put it under `to`, so at() finds it; after an
        // exchange the same is true the other way round. Calling Name before Move would record the
        // replaced file.
        Name(names_.at(to), to, call);
        if (exchange)
            Name(names_.at(from), from, call);
    } else if (name == "link") {
        Name(File(Resolved(call, None, 0)), Resolved(call, None, 1), call);
    } else if (name == "linkat") {
        const std::string from = Unquoted(call.arguments.at(1));
        // For "/proc/self/fd/5" this is 10, and the text from 14 on, "5", is looked up in fds_.
        // That leads to the unnamed temporary, which thereby keeps its number when it gets a name.
        const std::size_t fdAt = from.find("/fd/");
        int file;
        if (from.empty())
            file = files.at(0); // AT_EMPTY_PATH: the fd itself
        else if (from.starts_with("/proc/") && fdAt != None && fds_.contains(from.substr(fdAt + 4)))
            file = File(fds_.at(from.substr(fdAt + 4)));
        else
            file = File(Resolved(call, 0, 1));
        Name(file, Resolved(call, 2, 3), call);
    } else if (name == "unlink" || name == "rmdir" || name == "unlinkat") {
        const std::string path = name == "unlinkat" ? Resolved(call, 0, 1) : Resolved(call, None, 0);
        const auto found = names_.find(path);
        if (found != names_.end()) {
            // An fd still open on the file is printed with this key from now on, and must lead to
            // the same number. A directory entry removed by one name leaves the file's other names
            // alone.
            names_[path + " (deleted)"] = found->second;
            names_.erase(path);
        }
    } else if (name == "fsync" || name == "fdatasync") {
        syncs_.push_back({files.at(0), call.entered, call.returned});
    } else if (name == "syncfs") {
        const auto fd = FdOf(call.arguments.at(0));
        std::filesystem::path path = fd ? fd->path : "/";
        struct stat info {};
        while (stat(path.c_str(), &info) != 0 && path.has_relative_path())
            path = path.parent_path(); // the nearest that is still there
        // A syncfs on another file system says nothing about the run's files and is dropped.
        if (info.st_dev == device_)
            syncs_.push_back({-1, call.entered, call.returned});
    } else if (name == "sync") {
        syncs_.push_back({-1, call.entered, call.returned});
    } else if (const std::size_t written = WrittenArgument(name); written != None && written < files.size()) {
        writes_.push_back({files[written], call.entered, call.returned});
    }
}

void FileHistory::Move(const std::string& from, const std::string& to, bool exchange)
{
    // Makes sure the source has a number even if no earlier call mentioned it, as Replay looks it
    // up afterwards.
    File(from);
    if (exchange)
        File(to);
    // A path below `a`, moved below `b`.
    const auto under = [](const std::string& key, const std::string& a, const std::string& b) -> std::optional<std::string> {
        if (key == a)
            return b;
        // The slash keeps siblings apart: moving "/d/a" takes "/d/a/x" along to "/d/b/x" but
        // leaves "/d/ab" where it is.
        if (key.starts_with(a + "/"))
            return b + key.substr(a.size());
        return std::nullopt;
    };
    // Built as a new map, so that an exchange cannot overwrite one side before it is read. If .t
    // is file 2 and replaces "out", file 1, then "out" leads to 2 and "out (deleted)" to 1.
    // emplace leaves such a fresh entry in place when an older file has the same "(deleted)" key.
    std::map<std::string, int> moved;
    for (const auto& [key, file] : names_) {
        if (const auto there = under(key, from, to))
            moved[*there] = file;
        else if (const auto back = under(key, to, from); back && exchange)
            moved[*back] = file;
        else if (back)
            moved[key + " (deleted)"] = file; // replaced
        else
            moved.emplace(key, file);
    }
    names_ = std::move(moved);
}

void FileHistory::Name(int file, const std::string& path, const TracedCall& call)
{
    names_[path] = file;
    namings_.push_back({file, path, call.entered, call.returned});
}

int FileHistory::FileAt(const std::string& path) const
{
    const auto found = names_.find(Normal(path));
    return found == names_.end() ? -1 : found->second;
}

const FileHistory::Naming* FileHistory::LastNaming(int file, const std::string& path) const
{
    const std::string normal = Normal(path);
    // Namings are recorded in the order their calls returned, so the first match from the back is
    // the latest. The pointer refers into namings_, which does not change after construction.
    for (auto naming = namings_.rbegin(); naming != namings_.rend(); ++naming)
        if (naming->file == file && naming->path == normal)
            return &*naming;
    return nullptr;
}

bool FileHistory::SyncedBefore(int file, std::size_t line) const
{
    std::size_t written = 0;
    for (const Span& write : writes_)
        if (write.file == file && write.entered < line)
            written = std::max(written, write.returned);
    return std::any_of(syncs_.begin(), syncs_.end(), [&](const Span& sync) {
        return (sync.file == file || sync.file == -1) && sync.entered > written && sync.returned < line;
    });
}

bool FileHistory::SyncedAfter(int file, std::size_t line) const
{
    // Looks only at when a sync began, not at whether writes came after it. Only syncs that
    // returned successfully are in syncs_, so one cut short by a kill does not count.
    return std::any_of(syncs_.begin(), syncs_.end(), [&](const Span& sync) {
        return (sync.file == file || sync.file == -1) && sync.entered > line;
    });
}

} // namespace brixelon::test
