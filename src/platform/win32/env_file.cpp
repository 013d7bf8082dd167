// The master environment's file on Windows: %LOCALAPPDATA%\plovik\environment.
//
// LOCALAPPDATA must name an absolute folder (a drive letter or a UNC path);
// it is opened as every program opens it, following links. Below it, the
// folder plovik and the file are opened without following a reparse point
// (a symbolic link or a junction there means there is no master
// environment), and each is used only when its owner is the running user
// (the token's user or the default owner it gives the files it makes) and
// its access list lets no one else write it: an entry that allows writing
// (or deleting, or changing the access) must name the user, the system or
// the administrators, as the POSIX build refuses a mode that others may
// write; no access list at all, which lets everyone in, is refused. The
// folder stays open, shared for reading and writing but not for deleting,
// while the file is opened, so that no one can rename or replace it in
// between; the file is opened with delete sharing, so that a store may
// put a new file in its place (a run that then finds another file under
// the name once it has the lock opens that one). A missing folder or file
// is made only when a run stores, with the inherited access, and the
// folder only inside a LOCALAPPDATA of the user's own.
//
// Runs share the file under LockFileEx on one byte far past any content,
// shared for a reader and exclusive for a run that stores: the lock is
// a lock between runs, as on other systems, and keeps no one from reading
// the text. The system lets go of it when a run ends, however it ends.
#include "platform/env_file.h"

#include <windows.h>
#include <aclapi.h>

#include <cerrno>
#include <cstring>
#include <cwchar>

#include "platform/environ.h"
#include "platform/history_ring.h"
#include "platform/line_buffer.h"

namespace {

constexpr wchar_t folder_name[] = L"plovik";
constexpr wchar_t file_name[] = L"environment";
// The name a new text has for the moment before it takes the file's place.
constexpr wchar_t new_suffix[] = L".new";
constexpr DWORD lock_offset_high = 0x40000000;  // the lock byte: 2^62, past any file

HANDLE file_handle = INVALID_HANDLE_VALUE;

// Why the memory has no file to store in, for env_file_failure: nullptr,
// one of the fixed texts, or failure_text.
const char* failure;
char failure_text[160];

void fail(const char* why) { failure = why; }

// why, ": " and words for the system's error code, in the words the POSIX
// build gives the same errors.
void fail(const char* why, DWORD code) {
    int e = 0;
    switch (code) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: e = ENOSPC; break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: e = EACCES; break;
    case ERROR_WRITE_PROTECT: e = EROFS; break;
    case ERROR_FILE_TOO_LARGE: e = EFBIG; break;
    default: e = EIO; break;
    }
    const char* words = std::strerror(e);
    std::size_t n = 0;
    for (const char* p = why; *p != '\0' && n + 1 < sizeof failure_text; ++p) failure_text[n++] = *p;
    for (const char* p = ": "; *p != '\0' && n + 1 < sizeof failure_text; ++p) failure_text[n++] = *p;
    for (const char* p = words; *p != '\0' && n + 1 < sizeof failure_text; ++p) failure_text[n++] = *p;
    failure_text[n] = '\0';
    failure = failure_text;
}

// The base folder's path from LOCALAPPDATA, in UTF-16, with room for the
// names below it; false when it is unset, not absolute, not UTF-8, or too
// long.
constexpr std::size_t path_cap = 32768;
wchar_t path[path_cap];
std::size_t path_len;  // the file's, once it is open

bool absolute(const char* p) {
    bool drive = ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) && p[1] == ':' &&
                 (p[2] == '\\' || p[2] == '/');
    bool unc = (p[0] == '\\' || p[0] == '/') && (p[1] == '\\' || p[1] == '/');
    return drive || unc;
}

std::size_t base_path() {
    const char* base = env_lookup("LOCALAPPDATA");
    if (base == nullptr || !absolute(base)) return 0;
    const std::size_t room = sizeof folder_name / 2 + sizeof file_name / 2 + sizeof new_suffix / 2 + 2;
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, base, -1, path, int(path_cap - room));
    if (n <= 1) return 0;
    std::size_t len = std::size_t(n - 1);
    while (len > 3 && (path[len - 1] == L'\\' || path[len - 1] == L'/')) --len;
    return len;
}

void append(std::size_t& len, const wchar_t* name) {
    if (path[len - 1] != L'\\' && path[len - 1] != L'/') path[len++] = L'\\';
    std::size_t n = std::wcslen(name);
    std::memcpy(path + len, name, (n + 1) * sizeof(wchar_t));
    len += n;
}

// Whether the access entry lets someone write the object, or take it over.
bool grants_writing(ACCESS_MASK mask) {
    const ACCESS_MASK writing = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_DELETE_CHILD | DELETE | WRITE_DAC |
                                WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL | MAXIMUM_ALLOWED;
    return (mask & writing) != 0;
}

// Whether those the access list lets write the object are the user (the
// SIDs given), the system and the administrators alone. Entries that deny
// are passed over: the test errs on the side of refusing.
bool only_user_writes(const ACL* dacl, PSID user, PSID owner) {
    if (dacl == nullptr) return false;  // no list: everyone may do anything
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* entry;
        if (!GetAce(const_cast<ACL*>(dacl), i, &entry)) return false;
        const ACE_HEADER* head = static_cast<const ACE_HEADER*>(entry);
        if ((head->AceFlags & INHERIT_ONLY_ACE) != 0) continue;  // for what is made inside, not for this
        if (head->AceType == ACCESS_DENIED_ACE_TYPE || head->AceType == ACCESS_DENIED_CALLBACK_ACE_TYPE ||
            head->AceType == SYSTEM_AUDIT_ACE_TYPE || head->AceType == SYSTEM_ALARM_ACE_TYPE)
            continue;
        if (head->AceType != ACCESS_ALLOWED_ACE_TYPE && head->AceType != ACCESS_ALLOWED_CALLBACK_ACE_TYPE)
            return false;  // an allowing entry of a kind files do not have
        const ACCESS_ALLOWED_ACE* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
        if (!grants_writing(allowed->Mask)) continue;
        PSID sid = const_cast<DWORD*>(&allowed->SidStart);
        const bool trusted = (user != nullptr && EqualSid(sid, user)) || (owner != nullptr && EqualSid(sid, owner)) ||
                             IsWellKnownSid(sid, WinLocalSystemSid) ||
                             IsWellKnownSid(sid, WinBuiltinAdministratorsSid) ||
                             IsWellKnownSid(sid, WinCreatorOwnerRightsSid);
        if (!trusted) return false;
    }
    return true;
}

// Whether the object's owner is the running user, and, when `guarded`, no
// one else may write it.
bool owned_by_user(HANDLE h, bool guarded) {
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    const SECURITY_INFORMATION parts = OWNER_SECURITY_INFORMATION | (guarded ? DACL_SECURITY_INFORMATION : 0);
    if (GetSecurityInfo(h, SE_FILE_OBJECT, parts, &owner, nullptr, guarded ? &dacl : nullptr, nullptr, &sd) !=
        ERROR_SUCCESS)
        return false;
    bool mine = false;
    HANDLE token;
    if (owner != nullptr && OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        alignas(8) unsigned char user_info[512];
        alignas(8) unsigned char owner_info[512];
        DWORD got;
        PSID user = nullptr, default_owner = nullptr;
        if (GetTokenInformation(token, TokenUser, user_info, sizeof user_info, &got))
            user = reinterpret_cast<TOKEN_USER*>(user_info)->User.Sid;
        if (GetTokenInformation(token, TokenOwner, owner_info, sizeof owner_info, &got))
            default_owner = reinterpret_cast<TOKEN_OWNER*>(owner_info)->Owner;
        mine = (user != nullptr && EqualSid(owner, user)) ||
               (default_owner != nullptr && EqualSid(owner, default_owner));
        if (guarded) mine = mine && only_user_writes(dacl, user, default_owner);
        CloseHandle(token);
    }
    LocalFree(sd);
    return mine;
}

// Opens what the path names without following a reparse point there: a
// folder when `folder`, else a file on disk. INVALID_HANDLE_VALUE when it is
// not what is asked for, or not the user's own.
HANDLE open_own(DWORD access, DWORD disposition, bool folder) {
    DWORD flags = FILE_FLAG_OPEN_REPARSE_POINT | (folder ? FILE_FLAG_BACKUP_SEMANTICS : FILE_ATTRIBUTE_NORMAL);
    // the file may be replaced while it is open: a store puts a new one in its place
    DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | (folder ? 0 : FILE_SHARE_DELETE);
    HANDLE h = CreateFileW(path, access, share, nullptr, disposition, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) return h;
    BY_HANDLE_FILE_INFORMATION info = {};
    bool fits = GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
                ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) == folder &&
                (folder || GetFileType(h) == FILE_TYPE_DISK) && owned_by_user(h, true);
    if (!fits) {
        if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
            fail(folder ? "the memory folder is a link" : "the memory file is a link");
        else if (((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) != folder)
            fail(folder ? "the memory folder is no folder" : "the memory file is a folder");
        else
            fail(folder ? "the memory folder is not the user's own, or others may write it"
                        : "the memory file is not the user's own, or others may write it");
        CloseHandle(h);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    return h;
}

// Whether the base folder, path's first base_len characters, is the user's
// own, so that the memory's folder may be made in it: an administrator
// running with another user's LOCALAPPDATA makes nothing there.
bool may_create_in(std::size_t base_len) {
    const wchar_t kept = path[base_len];
    path[base_len] = L'\0';
    HANDLE base = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    path[base_len] = kept;
    if (base == INVALID_HANDLE_VALUE) return false;
    const bool mine = owned_by_user(base, false);
    CloseHandle(base);
    return mine;
}

// Takes the lock of the file h (the memory file, or the history), waiting
// at most env_file_lock_wait_ms.
bool lock_handle(HANDLE h, env_lock how) {
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (how == ENV_LOCK_EXCLUSIVE ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    const ULONGLONG deadline = GetTickCount64() + env_file_lock_wait_ms;
    DWORD pause_ms = 1;
    for (;;) {
        OVERLAPPED at = {};
        at.OffsetHigh = lock_offset_high;
        if (LockFileEx(h, flags, 0, 1, 0, &at)) return true;
        const DWORD error = GetLastError();
        if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) return true;  // no locks here
        if (GetTickCount64() >= deadline) return false;
        Sleep(pause_ms);
        if (pause_ms < 16) pause_ms *= 2;
    }
}

// Whether the open file is still the one that the path names: a store
// that wrote the file anew while this run waited for the lock put another
// in its place.
bool still_named() {
    BY_HANDLE_FILE_INFORMATION held = {}, named = {};
    if (!GetFileInformationByHandle(file_handle, &held)) return false;
    HANDLE h = CreateFileW(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool same = GetFileInformationByHandle(h, &named) && named.dwVolumeSerialNumber == held.dwVolumeSerialNumber &&
                named.nFileIndexHigh == held.nFileIndexHigh && named.nFileIndexLow == held.nFileIndexLow;
    CloseHandle(h);
    return same;
}

// The file, opened for `access`, made when `create` says so. A file that
// is not there may be between the two steps of another run's ReplaceFileW,
// which can move the old file away before it puts the new one in its
// place: it is looked for again over a few milliseconds before it counts
// as missing, and is made.
HANDLE open_or_make(DWORD access, bool create) {
    HANDLE h = INVALID_HANDLE_VALUE;
    for (int tries = 0;; ++tries) {
        h = open_own(access, OPEN_EXISTING, false);
        if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_NOT_FOUND || tries == 8) break;
        Sleep(1);
    }
    if (h == INVALID_HANDLE_VALUE && create && GetLastError() == ERROR_FILE_NOT_FOUND)
        h = open_own(access, OPEN_ALWAYS, false);
    return h;
}

// Opens the file in the folder, which path names, and takes the lock.
bool open_file(bool update, bool create, env_lock how, bool& writable, bool& locked) {
    HANDLE h = INVALID_HANDLE_VALUE;
    if (update) h = open_or_make(GENERIC_READ | GENERIC_WRITE, create);
    if (update && h == INVALID_HANDLE_VALUE && failure == nullptr)
        fail("the memory file cannot be written", GetLastError());
    writable = h != INVALID_HANDLE_VALUE;
    if (h == INVALID_HANDLE_VALUE)
        h = update ? open_own(GENERIC_READ, OPEN_EXISTING, false) : open_or_make(GENERIC_READ, false);
    file_handle = h;
    if (h == INVALID_HANDLE_VALUE) return false;
    locked = lock_handle(file_handle, how);
    return true;
}

}  // namespace

bool env_file_open(bool update, bool create, env_lock how, bool& writable, bool& locked) {
    writable = locked = false;
    file_handle = INVALID_HANDLE_VALUE;
    failure = nullptr;
    std::size_t len = base_path();
    if (len == 0) return false;
    const std::size_t base_len = len;
    append(len, folder_name);
    HANDLE folder = open_own(GENERIC_READ, OPEN_EXISTING, true);
    if (folder == INVALID_HANDLE_VALUE && create && GetLastError() == ERROR_FILE_NOT_FOUND) {
        if (!may_create_in(base_len))
            fail("the memory folder would be made in a folder of another user's");
        else if (CreateDirectoryW(path, nullptr) || GetLastError() == ERROR_ALREADY_EXISTS)
            folder = open_own(GENERIC_READ, OPEN_EXISTING, true);
        else
            fail("the memory folder cannot be made", GetLastError());
    }
    if (folder == INVALID_HANDLE_VALUE) return false;
    append(len, file_name);
    path_len = len;
    bool opened = open_file(update, create, how, writable, locked);
    // a file put in the old one's place while this run waited for the
    // lock: the new one, under the lock again
    for (int tries = 0; opened && locked && tries < 16 && !still_named(); ++tries) {
        CloseHandle(file_handle);
        file_handle = INVALID_HANDLE_VALUE;
        opened = open_file(update, false, how, writable, locked);
    }
    CloseHandle(folder);
    return opened;
}

bool env_file_size(std::uint64_t& size) {
    LARGE_INTEGER n;
    if (!GetFileSizeEx(file_handle, &n) || n.QuadPart < 0) return false;
    size = std::uint64_t(n.QuadPart);
    return true;
}

std::size_t env_file_read(std::uint64_t at, char* buf, std::size_t n) {
    std::size_t len = 0;
    while (len < n) {
        OVERLAPPED where = {};
        where.Offset = DWORD(at + len);
        where.OffsetHigh = DWORD((at + len) >> 32);
        DWORD got = 0;
        DWORD want = n - len < 0x40000000 ? DWORD(n - len) : 0x40000000;
        if (!ReadFile(file_handle, buf + len, want, &got, &where) || got == 0) break;
        len += got;
    }
    return len;
}

namespace {

// Writes the n bytes at `at` of the file h.
bool write_at(HANDLE h, std::uint64_t at, const char* p, std::size_t n) {
    while (n > 0) {
        OVERLAPPED where = {};
        where.Offset = DWORD(at);
        where.OffsetHigh = DWORD(at >> 32);
        DWORD put = 0;
        DWORD want = n < 0x40000000 ? DWORD(n) : 0x40000000;
        if (!WriteFile(h, p, want, &put, &where) || put == 0) return false;
        p += put;
        at += put;
        n -= put;
    }
    return true;
}

// The path of the new text: the file's, and ".new".
wchar_t* new_path() {
    static wchar_t name[path_cap];
    std::memcpy(name, path, path_len * sizeof(wchar_t));
    std::memcpy(name + path_len, new_suffix, sizeof new_suffix);
    return name;
}

}  // namespace

// One WriteFile within one page: a run ended at any moment has written
// all of it or none, and readers wait for the lock.
bool env_file_write_in_place(std::uint64_t at, const char* bytes, std::size_t n) {
    constexpr std::uint64_t page = 4096;
    failure = nullptr;
    if (n == 0 || at / page != (at + n - 1) / page) return false;
    OVERLAPPED where = {};
    where.Offset = DWORD(at);
    where.OffsetHigh = DWORD(at >> 32);
    DWORD put = 0;
    return WriteFile(file_handle, bytes, DWORD(n), &put, &where) && put == n;
}

// The new text is written whole into environment.new beside the file,
// which then takes the file's place (ReplaceFileW, which keeps the old
// file's access list; MoveFileExW where that cannot be had), under the
// lock, which other runs then take on the new file. A new text left by a
// run ended before the rename is written over by the next.
bool env_file_replace(const env_piece* pieces, std::size_t count) {
    failure = nullptr;
    const wchar_t* name = new_path();
    DeleteFileW(name);  // a text left by a run that ended before its rename
    HANDLE out = CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        DWORD code = GetLastError();
        if (GetFileAttributesW(name) != INVALID_FILE_ATTRIBUTES)
            fail("the memory file's new text cannot be made: something else is named environment.new");
        else
            fail("the memory file's new text cannot be made", code);
        return false;
    }
    std::uint64_t at = 0;
    bool written = true;
    for (std::size_t i = 0; i < count && written; ++i) {
        written = write_at(out, at, pieces[i].data, pieces[i].len);
        at += pieces[i].len;
    }
    if (!written) fail("the memory file cannot be written", GetLastError());
    CloseHandle(out);
    if (written && !ReplaceFileW(path, name, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) &&
        !MoveFileExW(name, path, MOVEFILE_REPLACE_EXISTING)) {
        fail("the memory file cannot be replaced", GetLastError());
        written = false;
    }
    if (!written) DeleteFileW(name);
    return written;
}

void env_file_close() {
    if (file_handle != INVALID_HANDLE_VALUE) CloseHandle(file_handle);
    file_handle = INVALID_HANDLE_VALUE;
}

const char* env_file_failure() { return failure; }

// ---------------------------------------------------------------- the line editor's history
//
// The history of -i (platform/line_editor.h): %LOCALAPPDATA%\plovik\history,
// under the same rules of ownership, links and access as the memory file,
// and a lock of its own on the same far byte of it: shared to read,
// exclusive to change. A line goes at the file's end in one write, cut off
// again when the write fails; past the cap the file is written anew in
// place, as the memory file is: its new text from the start, in one write,
// padded with newlines to the old length where the work room holds that,
// then cut to the new length.

namespace {

constexpr wchar_t history_name[] = L"history";

// The history file, open for reading and writing under the lock `how`,
// made (with its folder) when `create` says so; INVALID_HANDLE_VALUE when
// there is none to use. What the memory's last open gave as its reason for
// env_file_failure stays.
HANDLE open_history(bool create, env_lock how) {
    const char* kept = failure;
    HANDLE h = INVALID_HANDLE_VALUE;
    std::size_t len = base_path();
    if (len != 0) {
        const std::size_t base_len = len;
        append(len, folder_name);
        HANDLE folder = open_own(GENERIC_READ, OPEN_EXISTING, true);
        if (folder == INVALID_HANDLE_VALUE && create && GetLastError() == ERROR_FILE_NOT_FOUND &&
            may_create_in(base_len) && (CreateDirectoryW(path, nullptr) || GetLastError() == ERROR_ALREADY_EXISTS))
            folder = open_own(GENERIC_READ, OPEN_EXISTING, true);
        if (folder != INVALID_HANDLE_VALUE) {
            append(len, history_name);
            h = open_own(GENERIC_READ | GENERIC_WRITE, create ? OPEN_ALWAYS : OPEN_EXISTING, false);
            CloseHandle(folder);
        }
    }
    failure = kept;
    if (h != INVALID_HANDLE_VALUE && !lock_handle(h, how)) {
        CloseHandle(h);
        h = INVALID_HANDLE_VALUE;
    }
    return h;
}

std::uint64_t size_of(HANDLE h, bool& ok) {
    LARGE_INTEGER n;
    ok = GetFileSizeEx(h, &n) && n.QuadPart >= 0;
    return ok ? std::uint64_t(n.QuadPart) : 0;
}

std::size_t read_on(HANDLE h, std::uint64_t at, char* buf, std::size_t n) {
    std::size_t len = 0;
    while (len < n) {
        OVERLAPPED where = {};
        where.Offset = DWORD(at + len);
        where.OffsetHigh = DWORD((at + len) >> 32);
        DWORD got = 0;
        const DWORD want = n - len < 0x40000000 ? DWORD(n - len) : 0x40000000;
        if (!ReadFile(h, buf + len, want, &got, &where) || got == 0) break;
        len += got;
    }
    return len;
}

bool write_on(HANDLE h, std::uint64_t at, const char* p, std::size_t n) {
    while (n > 0) {
        OVERLAPPED where = {};
        where.Offset = DWORD(at);
        where.OffsetHigh = DWORD(at >> 32);
        DWORD put = 0;
        const DWORD want = n < 0x40000000 ? DWORD(n) : 0x40000000;
        if (!WriteFile(h, p, want, &put, &where) || put == 0) return false;
        p += put;
        at += put;
        n -= put;
    }
    return true;
}

bool cut_to(HANDLE h, std::uint64_t len) {
    FILE_END_OF_FILE_INFO end;
    end.EndOfFile.QuadPart = LONGLONG(len);
    return SetFileInformationByHandle(h, FileEndOfFileInfo, &end, sizeof end) != 0;
}

}  // namespace

std::size_t history_file_read(char* buf, std::size_t n, bool& whole) {
    whole = true;
    HANDLE h = open_history(false, ENV_LOCK_SHARED);
    if (h == INVALID_HANDLE_VALUE) return 0;
    bool ok;
    const std::uint64_t size = size_of(h, ok);
    std::size_t len = 0;
    if (ok) {
        const std::uint64_t from = size > n ? size - n : 0;
        whole = from == 0;
        len = read_on(h, from, buf, n);
    }
    CloseHandle(h);
    return len;
}

bool history_file_append(const char* line, std::size_t n) {
    if (n + 1 > line_max) return false;  // the editor's lines, and their newline
    char text[line_max + 1];             // a newline first, for a file that does not end with one
    text[0] = '\n';
    std::memcpy(text + 1, line, n);
    text[n + 1] = '\n';
    HANDLE h = open_history(true, ENV_LOCK_EXCLUSIVE);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok;
    const std::uint64_t end = size_of(h, ok);
    char last = '\n';
    if (ok && end > 0) ok = read_on(h, end - 1, &last, 1) == 1;
    if (ok) {
        const std::size_t glue = last != '\n' ? 1 : 0;
        ok = write_on(h, end, text + 1 - glue, n + 1 + glue);
        if (!ok) (void)cut_to(h, end);
    }
    CloseHandle(h);
    return ok;
}

std::size_t history_file_rewrite(const char* line, std::size_t n, std::size_t cap, char* work, std::size_t work_cap) {
    if (n + 1 > line_max || work_cap < 2 * line_max || cap == 0) return 0;
    HANDLE h = open_history(true, ENV_LOCK_EXCLUSIVE);
    if (h == INVALID_HANDLE_VALUE) return 0;
    bool ok;
    const std::uint64_t size = size_of(h, ok);
    std::size_t lines = 0;
    if (ok) {
        // the file's last part, whole lines only, then the new line
        const std::size_t room = work_cap - (n + 2);
        const std::uint64_t from = size > room ? size - room : 0;
        std::size_t len = read_on(h, from, work, room);
        const std::size_t start = history_merged(work, len, from > 0, line, n, cap, lines);
        const std::size_t new_len = len - start;
        std::memmove(work, work + start, new_len);
        std::size_t written = new_len;
        if (size > new_len && size <= work_cap) {  // a run ended between the write and the cut leaves blank lines
            std::memset(work + new_len, '\n', std::size_t(size) - new_len);
            written = std::size_t(size);
        }
        if (!write_on(h, 0, work, written) || (size > new_len && !cut_to(h, new_len))) lines = 0;
    }
    CloseHandle(h);
    return lines;
}
