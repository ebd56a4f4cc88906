#include "ChildRecords.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sstream>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include "FileWrite.h"
#include "PlatformConstants.h"
#include "RunFolder.h"

namespace {

// A record is one short line; anything longer is not one.
constexpr size_t kMaxRecordBytes = 8192;

std::string ReadSmall(const std::string& path, int extraFlags = 0, size_t limit = kMaxRecordBytes) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | extraFlags);
    if (fd < 0) {
        return std::string();
    }
    std::string text;
    char buffer[1024];
    ssize_t n = 0;
    while (text.size() < limit && ((n = read(fd, buffer, sizeof(buffer))) > 0 || (n < 0 && errno == EINTR))) {
        if (n > 0) {
            text.append(buffer, static_cast<size_t>(n));
        }
    }
    close(fd);
    return text;
}

const std::string& BootId() {
    static const std::string id = [] {
        std::string text = ReadSmall("/proc/sys/kernel/random/boot_id");
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
            text.pop_back();
        }
        return text.empty() ? std::string("-") : text;
    }();
    return id;
}

// The records folder, checked (made when missing, and found to be this user's own on a path
// that only root or this user can change) once for each run folder configured, not again for
// each program started: the client starts "wg show" once a second while a WireGuard tunnel is
// up, and each check is some fifteen calls into the kernel. A record that cannot be written
// has the folder checked again; the search for leftovers at start checks it anew.
std::mutex gFolderMutex;
std::string gCheckedFor;
std::string gCheckedFolder;

std::string RecordsFolder(bool checkAgain = false) {
    const char* configured = std::getenv(kRunFolderVariable);
    const std::string key = configured != nullptr ? configured : "";
    std::lock_guard<std::mutex> lock(gFolderMutex);
    if (checkAgain || gCheckedFolder.empty() || key != gCheckedFor) {
        gCheckedFolder = RunSubfolder(kChildRecordsFolder);
        gCheckedFor = key;
    }
    return gCheckedFolder;
}

std::string ReadLink(const std::string& path) {
    char target[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), target, sizeof(target) - 1);
    return length > 0 ? std::string(target, static_cast<size_t>(length)) : std::string();
}

bool Inside(const std::string& path, const std::string& folder) {
    return !path.empty() && !folder.empty() &&
           (path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                               path[folder.size()] == '/'));
}

// The process runs from the folder: its program file or its working folder lies in it, or
// its program is the one recorded.
bool RunsFrom(pid_t pid, const std::string& folder, const std::string& program) {
    const std::string proc = "/proc/" + std::to_string(pid);
    const std::string exe = ReadLink(proc + "/exe");
    if (exe.empty()) {
        return false;
    }
    char resolved[PATH_MAX];
    const bool sameProgram =
        !program.empty() && realpath(program.c_str(), resolved) != nullptr && exe == resolved;
    return sameProgram || Inside(exe, folder) || Inside(ReadLink(proc + "/cwd"), folder);
}

// The parent of every process now running, with its start time.
struct ProcessEntry {
    pid_t parent = 0;
    long long start = -1;
};

std::map<pid_t, ProcessEntry> ProcessTable() {
    std::map<pid_t, ProcessEntry> table;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) {
        return table;
    }
    while (dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0') {
            continue;
        }
        const std::string stat = ReadSmall(std::string("/proc/") + entry->d_name + "/stat");
        const size_t close = stat.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        std::istringstream fields(stat.substr(close + 2));
        std::string field;
        ProcessEntry process;
        // After the name: state (3), parent (4), ... start time (22).
        for (int index = 3; index <= 22 && (fields >> field); ++index) {
            if (index == 4) {
                process.parent = static_cast<pid_t>(std::strtol(field.c_str(), nullptr, 10));
            } else if (index == 22) {
                process.start = std::strtoll(field.c_str(), nullptr, 10);
            }
        }
        table[static_cast<pid_t>(pid)] = process;
    }
    closedir(proc);
    return table;
}

struct Target {
    pid_t pid;
    long long start;
    int pidFd;
};

// Ends the processes together: SIGTERM to all, then SIGKILL to those still there after
// the grace time; returns once all have ended or the time is up. Each process is held by
// a pidfd opened while it was still the one found, so no signal reaches a process that
// took an id over.
void EndTogether(std::vector<Target>& targets) {
    std::vector<Target> held;
    for (Target& target : targets) {
        const int fd = static_cast<int>(syscall(SYS_pidfd_open, target.pid, 0));
        if (fd < 0) {
            continue;
        }
        if (ProcessStartTime(target.pid) != target.start) {
            close(fd);
            continue;
        }
        target.pidFd = fd;
        held.push_back(target);
        syscall(SYS_pidfd_send_signal, fd, SIGTERM, nullptr, 0);
    }
    const auto waitAll = [&held](int limitMs) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        for (Target& target : held) {
            while (target.pidFd >= 0) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                      deadline - std::chrono::steady_clock::now())
                                      .count();
                pollfd entry{target.pidFd, POLLIN, 0};
                const int ready = poll(&entry, 1, left > 0 ? static_cast<int>(left) : 0);
                if (ready > 0) {
                    close(target.pidFd);
                    target.pidFd = -1;
                } else if ((ready < 0 && errno != EINTR) || left <= 0) {
                    break;
                }
            }
        }
    };
    waitAll(kTerminateGraceMs);
    for (Target& target : held) {
        if (target.pidFd >= 0) {
            syscall(SYS_pidfd_send_signal, target.pidFd, SIGKILL, nullptr, 0);
        }
    }
    waitAll(kKillReapMs);
    for (Target& target : held) {
        if (target.pidFd >= 0) {
            close(target.pidFd);
        }
    }
}

long long OwnStartTime() {
    static pid_t cachedPid = 0;
    static long long cachedStart = -1;
    if (cachedPid != getpid()) {
        cachedPid = getpid();
        cachedStart = ProcessStartTime(cachedPid);
    }
    return cachedStart;
}

} // namespace

long long ProcessStartTime(pid_t pid) {
    if (pid <= 0) {
        return -1;
    }
    const std::string stat = ReadSmall("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) {
        return -1;
    }
    // After the name, fields separated by one blank: the state (3) up to the start time (22).
    size_t at = close + 2;
    for (int index = 3; index < 22; ++index) {
        at = stat.find(' ', at);
        if (at == std::string::npos) {
            return -1;
        }
        ++at;
    }
    if (at >= stat.size() || stat[at] < '0' || stat[at] > '9') {
        return -1;
    }
    return std::strtoll(stat.c_str() + at, nullptr, 10);
}

namespace {

// The records of a client process's programs are one file of its own in the records
// folder, its book, named "<process id>.<start time>": a header slot naming the boot, then
// kBookSlots slots of one record each ("<id> <start time> <program>\n", the rest zero; a
// free slot is all zero). A record goes into its slot through a shared mapping and is
// cleared when its program is reaped, so that starting a program (the client starts
// "wg show" once a second while a WireGuard tunnel is up) creates and removes no file: on a
// journalling file system each creation and removal is a transaction of its own. A record
// that does not fit a slot, or finds the book full, is a file of its own named by the
// program's id, the form earlier versions wrote every record in.
constexpr size_t kSlotBytes = 512;
constexpr size_t kBookSlots = 63;
constexpr size_t kBookBytes = kSlotBytes * (kBookSlots + 1);

struct Book {
    std::string folder;
    pid_t owner = 0;
    int fd = -1;
    char* map = nullptr;
    pid_t holders[kBookSlots] = {};
};

std::mutex gBookMutex;
// The books of this process: the current folder's last; those of earlier folders stay
// until their records are cleared.
std::vector<std::unique_ptr<Book>> gBooks;

std::string BookName(pid_t owner, long long start) {
    return std::to_string(owner) + "." + std::to_string(start);
}

void CloseBook(Book& book) {
    if (book.map != nullptr) {
        munmap(book.map, kBookBytes);
        book.map = nullptr;
    }
    if (book.fd >= 0) {
        close(book.fd);
        book.fd = -1;
    }
}

// Opens this process's book in the folder, written whole (zero slots) before it is mapped,
// so that no store into the mapping needs space the file system may not have. A file of
// the same name is one another boot left (this process's id and start time are its own in
// this boot) and is taken over, when it is a plain file of this user's with no other name.
std::unique_ptr<Book> OpenBook(const std::string& folder) {
    const long long ownStart = OwnStartTime();
    if (ownStart < 0) {
        return nullptr;
    }
    const std::string path = folder + "/" + BookName(getpid(), ownStart);
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return nullptr;
    }
    std::string content(kBookBytes, '\0');
    const std::string header =
        BootId() + " " + std::to_string(getpid()) + " " + std::to_string(ownStart) + "\n";
    content.replace(0, header.size(), header);
    struct stat info {};
    void* map = MAP_FAILED;
    if (header.size() <= kSlotBytes && fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
        info.st_uid == geteuid() && info.st_nlink == 1 && ftruncate(fd, 0) == 0 &&
        WriteAll(fd, content.data(), content.size())) {
        map = mmap(nullptr, kBookBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    }
    if (map == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    auto book = std::make_unique<Book>();
    book->folder = folder;
    book->owner = getpid();
    book->fd = fd;
    book->map = static_cast<char*>(map);
    return book;
}

// This process's book for the folder, opened when there is none yet or when the one it had
// lost its name (its folder was removed): null when none can be had.
Book* CurrentBook(const std::string& folder) {
    if (!gBooks.empty()) {
        Book& last = *gBooks.back();
        struct stat info {};
        if (last.owner == getpid() && last.folder == folder && fstat(last.fd, &info) == 0 &&
            info.st_nlink > 0) {
            return &last;
        }
    }
    std::unique_ptr<Book> book = OpenBook(folder);
    if (book == nullptr) {
        book = OpenBook(RecordsFolder(true));
    }
    if (book == nullptr) {
        return nullptr;
    }
    // Earlier books that hold nothing any more go.
    gBooks.erase(std::remove_if(gBooks.begin(), gBooks.end(),
                                [](const std::unique_ptr<Book>& earlier) {
                                    const bool empty =
                                        std::all_of(std::begin(earlier->holders), std::end(earlier->holders),
                                                    [](pid_t holder) { return holder == 0; });
                                    if (empty) {
                                        CloseBook(*earlier);
                                    }
                                    return empty;
                                }),
                 gBooks.end());
    gBooks.push_back(std::move(book));
    return gBooks.back().get();
}

bool WriteIntoBook(const std::string& folder, pid_t pid, const std::string& line) {
    if (line.size() >= kSlotBytes) {
        return false;
    }
    std::lock_guard<std::mutex> lock(gBookMutex);
    Book* book = CurrentBook(folder);
    if (book == nullptr) {
        return false;
    }
    for (size_t slot = 0; slot < kBookSlots; ++slot) {
        if (book->holders[slot] == 0) {
            char* at = book->map + (slot + 1) * kSlotBytes;
            std::memcpy(at, line.data(), line.size());
            book->holders[slot] = pid;
            return true;
        }
    }
    return false;
}

bool ClearFromBook(pid_t pid) {
    std::lock_guard<std::mutex> lock(gBookMutex);
    for (auto book = gBooks.rbegin(); book != gBooks.rend(); ++book) {
        if ((*book)->owner != getpid()) {
            continue;
        }
        for (size_t slot = 0; slot < kBookSlots; ++slot) {
            if ((*book)->holders[slot] == pid) {
                std::memset((*book)->map + (slot + 1) * kSlotBytes, 0, kSlotBytes);
                (*book)->holders[slot] = 0;
                return true;
            }
        }
    }
    return false;
}

// A record as read back: the program's id and start, and the process that started it.
struct Entry {
    pid_t pid = 0;
    long long childStart = -1;
    std::string boot;
    pid_t starter = 0;
    long long starterStart = -1;
    std::string program;
};

// The rest of a record's line: its program, which may hold blanks.
void ParseProgram(std::istringstream& line, std::string* program) {
    std::getline(line, *program);
    if (!program->empty() && (*program)[0] == ' ') {
        program->erase(0, 1);
    }
}

// A record file of its own: "<start> <boot> <starter> <starter's start> <program>".
bool ParseLoose(pid_t pid, const std::string& text, Entry* entry) {
    std::istringstream line(text.substr(0, text.find('\n')));
    long starter = 0;
    if (!(line >> entry->childStart >> entry->boot >> starter >> entry->starterStart)) {
        return false;
    }
    entry->pid = pid;
    entry->starter = static_cast<pid_t>(starter);
    ParseProgram(line, &entry->program);
    return entry->childStart >= 0 && entry->starter > 0;
}

// A book's records; false when its header cannot be read.
bool ParseBook(const std::string& text, pid_t owner, long long ownerStart, std::vector<Entry>* entries) {
    const auto slotText = [&text](size_t slot) {
        const size_t at = slot * kSlotBytes;
        if (at >= text.size() || text[at] == '\0') {
            return std::string();
        }
        const std::string raw = text.substr(at, std::min(kSlotBytes, text.size() - at));
        return raw.substr(0, raw.find_first_of(std::string("\n\0", 2)));
    };
    std::istringstream header(slotText(0));
    std::string boot;
    long headerOwner = 0;
    long long headerStart = -1;
    if (!(header >> boot >> headerOwner >> headerStart) || headerOwner != owner ||
        headerStart != ownerStart) {
        return false;
    }
    for (size_t slot = 1; slot <= kBookSlots; ++slot) {
        std::istringstream line(slotText(slot));
        Entry entry;
        long pid = 0;
        if (line >> pid >> entry.childStart && pid > 0 && entry.childStart >= 0) {
            entry.pid = static_cast<pid_t>(pid);
            entry.boot = boot;
            entry.starter = owner;
            entry.starterStart = ownerStart;
            ParseProgram(line, &entry.program);
            entries->push_back(entry);
        }
    }
    return true;
}

// A record file's name: a book's "<starter>.<start>" or a loose record's "<pid>".
enum class RecordFile { None, Loose, Book };

RecordFile KindOfName(const char* name, pid_t* pid, long long* start) {
    char* end = nullptr;
    const long id = std::strtol(name, &end, 10);
    if (name[0] < '0' || name[0] > '9' || id <= 0 || id > INT_MAX) {
        return RecordFile::None;
    }
    *pid = static_cast<pid_t>(id);
    if (*end == '\0') {
        return RecordFile::Loose;
    }
    if (*end != '.' || end[1] < '0' || end[1] > '9') {
        return RecordFile::None;
    }
    const char* startText = end + 1;
    *start = std::strtoll(startText, &end, 10);
    return *end == '\0' ? RecordFile::Book : RecordFile::None;
}

bool StarterRuns(pid_t starter, long long starterStart) {
    return starter == getpid() || ProcessStartTime(starter) == starterStart;
}

struct RecordFileRead {
    std::string path;
    bool starterRuns = false;
    std::vector<Entry> entries;
};

// Every record file in the folder, read.
std::vector<RecordFileRead> ReadRecordFiles(const std::string& folder) {
    std::vector<RecordFileRead> files;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return files;
    }
    while (dirent* item = readdir(dir)) {
        pid_t pid = 0;
        long long start = -1;
        const RecordFile kind = KindOfName(item->d_name, &pid, &start);
        if (kind == RecordFile::None) {
            continue;
        }
        RecordFileRead file;
        file.path = folder + "/" + item->d_name;
        if (kind == RecordFile::Book) {
            // A book whose process still runs is that process's, whatever it holds yet.
            file.starterRuns = StarterRuns(pid, start);
            ParseBook(ReadSmall(file.path, O_NOFOLLOW, kBookBytes), pid, start, &file.entries);
        } else {
            Entry entry;
            if (ParseLoose(pid, ReadSmall(file.path, O_NOFOLLOW), &entry)) {
                file.starterRuns = entry.boot == BootId() && StarterRuns(entry.starter, entry.starterStart);
                file.entries.push_back(entry);
            }
        }
        files.push_back(std::move(file));
    }
    closedir(dir);
    return files;
}

} // namespace

void RecordStartedChild(pid_t pid, const std::string& program) {
    std::string folder = RecordsFolder();
    const long long start = ProcessStartTime(pid);
    if (folder.empty() || start < 0) {
        return;
    }
    // The program as a person reads it: "/a/./b" is "/a/b".
    std::string shown = program;
    for (size_t dot = shown.find("/./"); dot != std::string::npos; dot = shown.find("/./", dot)) {
        shown.erase(dot, 2);
    }
    if (WriteIntoBook(folder, pid, std::to_string(pid) + " " + std::to_string(start) + " " + shown + "\n")) {
        return;
    }
    const std::string line = std::to_string(start) + " " + BootId() + " " + std::to_string(getpid()) + " " +
                             std::to_string(OwnStartTime()) + " " + shown + "\n";
    const std::string name = "/" + std::to_string(pid);
    int fd = open((folder + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        folder = RecordsFolder(true);
        fd = folder.empty()
                 ? -1
                 : open((folder + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    }
    if (fd >= 0) {
        WriteAll(fd, line.data(), line.size());
        close(fd);
    }
}

void ForgetStartedChild(pid_t pid) {
    if (pid <= 0 || ClearFromBook(pid)) {
        return;
    }
    const std::string folder = RecordsFolder();
    if (!folder.empty()) {
        unlink((folder + "/" + std::to_string(pid)).c_str());
    }
}

std::vector<RecordedChild> RecordedChildren() {
    std::vector<RecordedChild> children;
    const std::string folder = RecordsFolder();
    for (const RecordFileRead& file : ReadRecordFiles(folder)) {
        for (const Entry& entry : file.entries) {
            children.push_back(RecordedChild{entry.pid, entry.starter, entry.program});
        }
    }
    return children;
}

std::vector<LeftoverChild> EndLeftoverChildren(const std::string& programFolder) {
    std::vector<LeftoverChild> ended;
    const std::string folder = RecordsFolder(true);
    char resolved[PATH_MAX];
    if (folder.empty() || realpath(programFolder.c_str(), resolved) == nullptr) {
        return ended;
    }
    const std::string base = resolved;
    std::vector<Target> leftovers;
    for (const RecordFileRead& file : ReadRecordFiles(folder)) {
        if (file.starterRuns) {
            // Its starter still runs (this process, or another program of the client's).
            continue;
        }
        for (const Entry& entry : file.entries) {
            if (entry.boot == BootId() && ProcessStartTime(entry.pid) == entry.childStart &&
                RunsFrom(entry.pid, base, entry.program)) {
                leftovers.push_back(Target{entry.pid, entry.childStart, -1});
                ended.push_back(LeftoverChild{entry.pid, entry.program});
            }
        }
        unlink(file.path.c_str());
    }
    if (leftovers.empty()) {
        return ended;
    }
    // What the leftovers started goes with them (a script's programs, a filter).
    const std::map<pid_t, ProcessEntry> table = ProcessTable();
    std::vector<Target> targets = leftovers;
    for (size_t i = 0; i < targets.size(); ++i) {
        for (const auto& process : table) {
            if (process.second.parent == targets[i].pid && process.first != getpid()) {
                targets.push_back(Target{process.first, process.second.start, -1});
            }
        }
    }
    EndTogether(targets);
    return ended;
}
