#pragma once
// A .zip file written front to back, as an .xlsx is: small parts deflated whole, and parts streamed in
// pieces, deflated at zlib's fastest level on a thread of their own while the caller makes the next
// piece. A streamed part keeps room at its start (stored, not deflated) for a text known only at its end,
// such as a sheet's column widths. Parts are below 4 GiB each (the caller splits larger content); the
// file itself may pass 4 GiB, and then its directory carries the zip64 records.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace sheets {

class ZipWriter {
public:
    // Writes to `fd` (open, empty, left open); `path` names the file in messages. Throws SheetError.
    ZipWriter(int fd, std::string path);
    ~ZipWriter();
    ZipWriter(const ZipWriter &) = delete;
    ZipWriter &operator=(const ZipWriter &) = delete;

    // A part deflated at once.
    void addPart(const std::string &name, std::string_view content);

    // A streamed part: `head` bytes at its start are kept for endPart's text.
    void beginPart(const std::string &name, size_t head);
    // The next piece of the part; takes its bytes and leaves `piece` empty, ready for more.
    void write(std::string &piece);
    // Ends the part with `head` (at most the size kept; filled up with spaces) at its start.
    void endPart(std::string_view head);

    // Writes the directory; nothing may be added after it.
    void finish();

    // For tests: offsets from this one on are written as zip64 (normally 0xFFFFFFFF).
    void setZip64From(std::uint64_t offset) { zip64From_ = offset; }

    // A streamed part's uncompressed size stays below this (the 32-bit sizes of a local header).
    static constexpr std::uint64_t kLargestPart = 0xFFFFFFFFull;

private:
    struct Entry {
        std::string name;
        std::uint32_t crc = 0;
        std::uint64_t compressed = 0, size = 0, offset = 0;
    };

    void writeAt(std::uint64_t at, const void *data, size_t size);
    void append(const void *data, size_t size);
    static void putEntry(std::string &to, const Entry &entry);
    void localHeader(const Entry &entry, std::uint64_t at);
    [[noreturn]] void fail(int error) const;
    void deflatePiece(const std::string &piece, int flush);
    void compressLoop();
    void waitIdle();

    int fd_;
    std::string path_;
    std::uint64_t offset_ = 0;
    std::uint64_t zip64From_ = 0xFFFFFFFFull;
    std::vector<Entry> entries_;

    // The part being streamed.
    Entry part_;
    size_t head_ = 0;
    std::uint64_t headAt_ = 0, bodySize_ = 0, bodyCompressed_ = 0;
    std::uint32_t bodyCrc_ = 0;
    struct Stream;
    Stream *stream_ = nullptr;
    std::string out_;

    // The compressing thread and the pieces waiting for it.
    std::thread worker_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> full_, empty_;
    bool busy_ = false, stopping_ = false;
    int error_ = 0;
    mutable int lastError_ = 0; // what fail() was given, for the thread to pass on
};

} // namespace sheets
