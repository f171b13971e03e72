#include "cli/CommandLine.h"

#include "cli/PieceSizes.h"
#include "cli/ProgressLine.h"
#include "cli/Texts.h"
#include "engine/Join.h"
#include "engine/Locale.h"
#include "engine/PieceSet.h"
#include "engine/SignalStop.h"
#include "engine/Split.h"
#include "engine/Texts.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace brixelon {

namespace {


// A command line that does not say what to do.
class EUsage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The program's name, the message on one line, and a closing "." unless it has one.
void Report(const std::string& message)
{
    const char* stop = message.ends_with('.') ? "" : ".";
    std::fputs(ForTheTerminal("brixelon: " + Printable(message) + stop + "\n").c_str(), stderr);
}

void Report(const char* message)
{
    Report(std::string(message));
}

// "SENTENCE: REASON", or the sentence alone when the reason is not known.
void Report(const std::exception& failure)
{
    // Every damaged piece on a line of its own.
    if (const auto* damaged = dynamic_cast<const EDamaged*>(&failure)) {
        for (const std::string& piece : damaged->Pieces())
            Report(DamagedText(piece));
        return;
    }
    const TMessage message = MessageOf(failure);
    Report(message.reason.empty() ? message.sentence : message.sentence + ": " + message.reason);
}

// Standard output may be a closed pipe or a full disk: a text that was not written is a failure.
int Print(const std::string& text)
{
    if (std::fputs(ForTheTerminal(text).c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
        Report(StandardOutputNotWritten);
        return 1;
    }
    return 0;
}

bool IsHelp(const std::string& argument)
{
    return argument == "-h" || argument == "--help";
}

bool IsOption(const std::string& argument)
{
    return argument.size() > 1 && argument.front() == '-';
}

// An option that takes a value: in the next word (-o ZIEL, --output ZIEL), or joined to it
// (-oZIEL, --output=ZIEL).
struct TValueOption {
    const char* shortName;
    const char* longName;
};
constexpr TValueOption Target{"-o", "--output"};
constexpr TValueOption Size{"-b", "--size"};
constexpr TValueOption Directory{"-C", "--directory"};

bool IsWordOf(const std::string& argument, const TValueOption& option)
{
    return argument == option.shortName || argument == option.longName;
}

bool TakesTheNextWord(const std::string& argument)
{
    return IsWordOf(argument, Target) || IsWordOf(argument, Size) || IsWordOf(argument, Directory);
}

// The help or the version when one of them is asked for anywhere before "--": they win over
// everything else, as in GNU programs. The word after -o is its target, whatever it looks like.
const char* Asked(const std::vector<std::string>& arguments)
{
    for (std::size_t i = 0; i < arguments.size() && arguments[i] != "--"; ++i) {
        if (IsHelp(arguments[i]))
            return Help;
        if (arguments[i] == "--version")
            return Version;
        if (TakesTheNextWord(arguments[i]))
            ++i;
    }
    return nullptr;
}

// What a command was given: its files, the target that -o names, --force, and how a split
// cuts its pieces and where it puts them.
struct TArguments {
    std::vector<std::string> files;
    std::optional<std::string> target;
    bool force = false;
    TSplitOptions split = {};
    bool sized = false;
    bool placed = false;
};

// The value that `argument` gives for `option`, or that follows it; none when `argument` is
// not `option`.
std::optional<std::string> ValueOf(const TValueOption& option, const std::string& argument,
                                   const std::vector<std::string>& arguments, std::size_t& i)
{
    if (IsWordOf(argument, option)) {
        if (i + 1 >= arguments.size())
            throw EUsage(NeedsValue(argument));
        return arguments[++i];
    }
    const std::string joined = std::string(option.longName) + "=";
    if (argument.starts_with(joined))
        return argument.substr(joined.size());
    if (argument.starts_with(option.shortName))
        return argument.substr(2);
    return std::nullopt;
}

// Once only, as a value that two words gave would be a guess.
template <typename Value>
void Once(bool& given, Value& into, Value value, const char* twice)
{
    if (given)
        throw EUsage(twice);
    given = true;
    into = std::move(value);
}

// "--" ends the options, so that a file whose name starts with "-" can be named. Only a join
// takes a target and --force, only a split a size, a directory and --no-sums.
TArguments Parse(const std::vector<std::string>& arguments, bool join)
{
    TArguments parsed;
    bool options = true;
    bool targeted = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (!options || !IsOption(argument)) {
            parsed.files.push_back(argument);
        } else if (argument == "--") {
            options = false;
        } else if (!join && argument == "--no-sums") {
            parsed.split.sums = false;
        } else if (join && argument == "--force") {
            parsed.force = true;
        } else if (auto target = join ? ValueOf(Target, argument, arguments, i) : std::nullopt) {
            Once(targeted, parsed.target, std::optional(std::move(*target)), TargetTwice);
        } else if (auto size = join ? std::nullopt : ValueOf(Size, argument, arguments, i)) {
            const std::optional<std::int64_t> bytes = PieceSizeOf(*size);
            if (!bytes)
                throw EUsage(InvalidSize(*size));
            Once(parsed.sized, parsed.split.pieceSize, *bytes, SizeTwice);
        } else if (auto directory = join ? std::nullopt : ValueOf(Directory, argument, arguments, i)) {
            Once(parsed.placed, parsed.split.directory, std::move(*directory), DirectoryTwice);
        } else {
            throw EUsage(UnknownOption(argument));
        }
    }
    return parsed;
}

// Says, once the work has waited a second for another program's lock, that it waits.
Progress::Waiting Waiting(TProgressLine& line)
{
    using Clock = std::chrono::steady_clock;
    static constexpr auto Said = std::chrono::seconds(1);
    // Asked every few milliseconds while one wait lasts; a longer gap begins another.
    static constexpr auto SameWait = std::chrono::milliseconds(500);
    return [&line, since = Clock::time_point(), last = Clock::time_point(), said = false](
               const std::string& directory) mutable {
        const Clock::time_point now = Clock::now();
        if (now - last > SameWait) {
            since = now;
            said = false;
        }
        last = now;
        if (!said && now - since >= Said) {
            line.Say(WaitingForLock(Printable(directory.empty() ? "." : directory)));
            said = true;
        }
    };
}

// The progress line told of a command's bytes as they are done.
Progress Shown(TProgressLine& line)
{
    return Progress([&line](std::int64_t done, std::int64_t total) {
        line.Show(done, total);
        return true;
    }, Waiting(line));
}

// Runs `work` and gives 0, or reports its failure and gives 1. Stopped by a signal, the work
// has removed what it had begun; the signal guard around it then ends the program by that
// signal.
template <typename Work>
int Reported(TProgressLine& line, Work work)
{
    try {
        work();
        return 0;
    } catch (const std::exception& error) {
        line.End();
        Report(error);
        return 1;
    }
}

int Split(const std::vector<std::string>& files, const TSplitOptions& options)
{
    const TSignalStop stop;
    TProgressLine line;
    const std::vector<std::int64_t> sizes = ReckonedSizes(files);
    // The line counts the bytes of all files together; each split counts its own.
    std::int64_t before = 0;
    int status = 0;
    for (std::size_t n = 0; n < files.size() && !TSignalStop::Stopping(); ++n) {
        const std::int64_t after = std::accumulate(sizes.begin() + static_cast<std::ptrdiff_t>(n) + 1,
                                                   sizes.end(), std::int64_t{0});
        std::int64_t own = 0;
        const Progress shown([&](std::int64_t done, std::int64_t total) {
            own = total;
            line.Show(before + done, before + total + after);
            return true;
        }, Waiting(line));
        // One file that cannot be split keeps none of the others from it.
        if (Reported(line, [&] {
                const TSplitOutcome outcome = Aufteilen(files[n], TSignalStop::Watching(shown), options);
                if (!outcome.beside.empty()) {
                    line.End();
                    Report(EarlierPiecesBeside(outcome.beside));
                }
            }) == 0)
            before += own;
        else
            status = 1;
    }
    return status;
}

// The files that the parts of a join or a check stand for: a lone first piece for its whole set.
std::vector<std::string> Entries(const std::vector<std::string>& parts)
{
    return parts.size() == 1 && IsFirstPiece(parts.front()) ? WholeSetOf(parts.front()) : NumberOrder(parts);
}

// Whether `target` is the terminal that standard error is on, where a progress line would
// break into the joined bytes.
bool SharesTheTerminal(const std::string& target)
{
    struct stat into {};
    struct stat errors {};
    const bool found = target == "-" ? fstat(STDOUT_FILENO, &into) == 0 : stat(target.c_str(), &into) == 0;
    return found && fstat(STDERR_FILENO, &errors) == 0 && S_ISCHR(into.st_mode) && S_ISCHR(errors.st_mode) &&
           into.st_rdev == errors.st_rdev;
}

// A set is joined in number order, whatever the case of its names; other files as given.
// With findings nothing is written, unless `force` says to join the parts as they are. The
// set is checked under the lock that it is copied under.
int Join(const std::vector<std::string>& parts, const std::string& target, bool force)
{
    // As gzip keeps its data off a terminal: there it would be noise, and a mistake.
    if (target == "-" && isatty(STDOUT_FILENO) == 1 && !force) {
        Report(DataToTerminal);
        return 1;
    }
    const TSignalStop stop;
    TProgressLine line(!SharesTheTerminal(target));
    bool refused = false;
    const Approval approval = [&](const TSetCheck& checked) {
        if (!checked.unlisted.empty())
            Report(UnlistedText(checked.unlisted));
        for (const TFinding& finding : checked.findings)
            Report(FindingText(finding));
        refused = !checked.findings.empty();
        return !refused;
    };
    // Forced, a damaged piece is joined all the same, and told.
    const TChecksumRule sums = force ? TChecksumRule{TChecksumRule::Warn, [&](const std::string& piece) {
                                           line.End();
                                           Report(DamagedText(piece));
                                       }}
                                     : TChecksumRule{};
    const int status = Reported(line, [&] {
        JoinFiles(Entries(parts), target, TSignalStop::Watching(Shown(line)), force ? Approval() : approval, sums);
    });
    return refused ? 1 : status;
}

// How a check ends, as cmp's do, so that a script can tell them apart.
enum TCheckStatus { Whole = 0, Findings = 1, Trouble = 2 };

// One line of the table of a check: a piece's name, and its size and what its checksum
// says, or that it is missing.
struct TRow {
    std::string name;
    std::string size;
    std::string state;
};

// The columns that `text` takes on the terminal, in the terminal's character set: a byte of
// a name that it cannot show takes four, as "\xNN".
std::size_t ShownColumns(const std::string& text)
{
    return Columns(ForTheTerminal(text));
}

// The rows in one table: the names, then the sizes right-aligned behind the widest name, by
// their numbers, so that "1 Byte" stands under "1.000 Bytes" as a number does, then the states.
std::string Table(const std::vector<TRow>& rows)
{
    std::size_t names = 0;
    std::size_t numbers = 0;
    std::size_t sizes = 0;
    for (const TRow& row : rows) {
        names = std::max(names, ShownColumns(row.name));
        numbers = std::max(numbers, std::min(row.size.find(' '), row.size.size()));
    }
    const auto padded = [&](const TRow& row) {
        const std::size_t number = std::min(row.size.find(' '), row.size.size());
        return row.name + std::string(names - ShownColumns(row.name) + 2 + numbers - number, ' ') + row.size;
    };
    for (const TRow& row : rows)
        sizes = std::max(sizes, ShownColumns(padded(row)));
    std::string table;
    for (const TRow& row : rows) {
        const std::string line = padded(row);
        table += row.state.empty() ? line : line + std::string(sizes - ShownColumns(line) + 2, ' ') + row.state;
        table += "\n";
    }
    return table;
}

// The number of a piece at `path`, as the split names it.
int NumberOfPiece(const std::string& path)
{
    return std::atoi(path.c_str() + path.rfind('.') + 1);
}

// The rows of a check's parts, with what the list says of each where it has one, and, among
// them by number, a row for each piece that the check found missing.
std::vector<TRow> Rows(const TSetCheck& checked, const std::vector<bool>& damaged)
{
    std::vector<std::pair<int, TRow>> rows;
    for (std::size_t i = 0; i < checked.parts.size(); ++i) {
        const TPart& part = checked.parts[i];
        const char* state = !checked.listed ? "" : damaged[i] ? PieceDamaged : PieceSound;
        rows.push_back({part.number, {Printable(part.path), Bytes(part.size), state}});
    }
    if (checked.listed)
        for (const TFinding& finding : checked.findings)
            if (finding.kind == TFinding::Missing) {
                rows.push_back({NumberOfPiece(finding.path), {Printable(finding.path), "", PieceGone.Chosen()}});
                for (const std::string& more : finding.more)
                    rows.push_back({NumberOfPiece(more), {Printable(more), "", PieceGone.Chosen()}});
            }
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<TRow> table;
    for (auto& [number, row] : rows)
        table.push_back(std::move(row));
    return table;
}

// Each piece with its size and, where the set has a checksum list, whether its bytes are
// sound, then the findings, or that the set is whole. Files that are no set are opened as the
// join would open them: one that cannot be is trouble, not a finding.
int Check(const std::vector<std::string>& parts)
{
    TProgressLine line;
    TSetCheck checked;
    std::vector<bool> damaged;
    const bool read = Reported(line, [&] {
        const std::vector<std::string> entries = Entries(parts);
        checked = CheckSet(entries);
        if (!checked.isSet) {
            for (const std::string& entry : entries) {
                const TFileStream opened(entry, TFileMode::OpenRead);
            }
        }
        if (checked.listed)
            damaged = DamagedParts(checked, Shown(line));
    }) == 0;
    line.End();
    if (!read)
        return Trouble;
    std::string shown = Table(Rows(checked, damaged));
    if (!checked.unlisted.empty())
        shown += UnlistedText(checked.unlisted) + ".\n";
    for (const TFinding& finding : checked.findings)
        shown += FindingText(finding) + ".\n";
    const bool sound = std::none_of(damaged.begin(), damaged.end(), [](bool piece) { return piece; });
    const bool whole = checked.isSet && checked.findings.empty() && sound;
    shown += !checked.isSet ? NoSet : !whole ? "" : checked.listed ? WholeSet : WholeBySizes;
    if (Print(shown) != 0)
        return Trouble;
    return whole ? Whole : Findings;
}

bool IsCommandWord(const std::string& argument)
{
    return argument == "split" || argument == "join" || argument == "check";
}

// Why `path` cannot be found: its errno, or 0 when it can.
int LookupError(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? 0 : errno;
}

// The files that `arguments` would give the windows: all after a first "--", or all when
// none of them is a command's word or an option.
std::optional<std::vector<std::string>> WindowFiles(const std::vector<std::string>& arguments)
{
    if (!arguments.empty() && arguments.front() == "--")
        return std::vector<std::string>(arguments.begin() + 1, arguments.end());
    if (std::any_of(arguments.begin(), arguments.end(),
                    [](const std::string& argument) { return IsCommandWord(argument) || IsOption(argument); }))
        return std::nullopt;
    return arguments;
}

// Words that start no command, and did not open the windows: files of which one is not
// there, or else an unknown command or option. A first word that exists, or names a path or
// an extension as no command does, is a file.
int NotACommand(const std::vector<std::string>& arguments)
{
    const std::string& first = arguments.front();
    const bool files = first == "--" || LookupError(first) == 0 || first.find_first_of("./") != std::string::npos;
    if (const auto named = WindowFiles(arguments); named && files)
        for (const std::string& file : *named)
            if (const int error = LookupError(file)) {
                Report(EFOpenError(file, error));
                return 1;
            }
    throw EUsage(IsOption(first) ? UnknownOption(first) : UnknownCommand(first));
}

int Command(const std::vector<std::string>& arguments)
{
    if (const char* asked = Asked(arguments))
        return Print(asked);
    const std::string& command = arguments.front();
    if (!IsCommandWord(command))
        return NotACommand(arguments);

    const bool join = command == "join";
    const TArguments parsed = Parse({arguments.begin() + 1, arguments.end()}, join);
    if (join && !parsed.target)
        throw EUsage(JoinNeedsTarget);
    if (parsed.files.empty())
        throw EUsage(NeedsFiles(command));
    if (join)
        return Join(parsed.files, *parsed.target, parsed.force);
    return command == "check" ? Check(parsed.files) : Split(parsed.files, parsed.split);
}

} // namespace

int RunCommandLine(const std::vector<std::string>& arguments)
{
    try {
        if (arguments.empty())
            throw EUsage(NoCommand);
        return Command(arguments);
    } catch (const EUsage& error) {
        Report(error);
        std::fputs(ForTheTerminal(HelpHint.Chosen()).c_str(), stderr);
        return 2;
    } catch (const std::exception& error) {
        Report(error); // met outside the work: memory that ran out while the arguments were read
        return 1;
    }
}

std::optional<std::vector<std::string>> ForTheWindows(const std::vector<std::string>& arguments)
{
    std::optional<std::vector<std::string>> files = WindowFiles(arguments);
    if (files && std::any_of(files->begin(), files->end(), LookupError))
        return std::nullopt;
    return files;
}

} // namespace brixelon
