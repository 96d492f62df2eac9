/*
 * Builds a zip archive front to back on a file descriptor, keeping its own write offset and
 * writing with pwrite so that a header can be rewritten in place later. A whole part is deflated
 * in one call and appended after its local header. A streamed part goes through beginPart, then
 * any number of write calls, then endPart, and finish writes the central directory after all
 * parts. While a part streams, write queues pieces for the worker thread, which deflates them and
 * appends the output, so offset_, stream_ and the body counters are the worker's until waitIdle
 * returns. The queues, busy_, error_ and stopping_ are shared under mutex_ and signalled through
 * changed_.
 */
#include "sheets/zip_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <zlib.h>

#include <unistd.h>

#include "sheets/sheet_writer.h"

namespace sheets {

namespace {

// Pieces waiting for the compressing thread: enough to keep it busy, few enough to bound the memory.
constexpr size_t kQueuedPieces = 4;
// Size of out_, the buffer each deflate call fills before its bytes are appended: 256 KiB.
constexpr size_t kOutBytes = 1 << 18;
constexpr size_t kStoredBlock = 65535; // the most a stored deflate block holds

// Zip fields are little-endian, so 0x1234 goes out as 0x34 then 0x12.
void put16(std::string &to, unsigned value) {
    to += char(value & 0xFF);
    to += char((value >> 8) & 0xFF);
}
void put32(std::string &to, std::uint32_t value) {
    put16(to, value & 0xFFFF);
    put16(to, value >> 16);
}
void put64(std::string &to, std::uint64_t value) {
    put32(to, std::uint32_t(value));
    put32(to, std::uint32_t(value >> 32));
}

constexpr std::uint32_t kLocalSignature = 0x04034b50, kCentralSignature = 0x02014b50,
                        kEndSignature = 0x06054b50, kEnd64Signature = 0x06064b50,
                        kLocator64Signature = 0x07064b50;
constexpr unsigned kDeflated = 8, kVersion = 20, kVersion64 = 45;
constexpr unsigned kDosDate = (0 << 9) | (1 << 5) | 1; // 1980-01-01, the earliest a zip file has

// Stored blocks that carry `count` bytes.
size_t storedBlocks(size_t count) {
    // Never less than one block, so a head of 0 still gets an empty stored block: 0 gives 1, 65535
    // gives 1, 65536 gives 2.
    return std::max<size_t>(1, (count + kStoredBlock - 1) / kStoredBlock);
}

} // namespace

// Keeps zlib's type out of the header, which only holds a pointer to it.
struct ZipWriter::Stream {
    z_stream z{};
};

ZipWriter::ZipWriter(int fd, std::string path) : fd_(fd), path_(std::move(path)) {
    // The worker starts at once and sleeps on changed_ until a piece is queued or the writer is
    // stopping.
    worker_ = std::thread([this] { compressLoop(); });
}

ZipWriter::~ZipWriter() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock so the worker's wait predicate cannot miss it; the worker still
        // deflates any pieces left in full_ before it returns.
        stopping_ = true;
    }
    changed_.notify_all();
    worker_.join();
    // A part that was begun but never ended still owns its deflate stream here.
    if (stream_) {
        deflateEnd(&stream_->z);
        delete stream_;
    }
}

void ZipWriter::fail(int error) const {
    // Recorded before throwing so that compressLoop, which only sees the SheetError, can pass the
    // errno on to error_.
    lastError_ = error;
    throw SheetError("No se puede escribir «" + path_ + "»: " + systemCause(error) + ".");
}

void ZipWriter::writeAt(std::uint64_t at, const void *data, size_t size) {
    const char *from = static_cast<const char *>(data);
    while (size > 0) {
        // pwrite does not move the descriptor's position, which lets localHeader go back to an
        // earlier offset while offset_ stays at the end.
        const ssize_t written = ::pwrite(fd_, from, size, off_t(at));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            fail(written < 0 ? errno : ENOSPC);
        from += written;
        at += std::uint64_t(written);
        size -= size_t(written);
    }
}

void ZipWriter::append(const void *data, size_t size) {
    writeAt(offset_, data, size);
    offset_ += size;
}

// The fields a local header and the directory share, from the flags to the name's length.
void ZipWriter::putEntry(std::string &to, const Entry &entry) {
    put16(to, 0); // no flags: the sizes are in the local header, not after the data
    put16(to, kDeflated);
    // Modification time 0, midnight, paired with the fixed date below.
    put16(to, 0);
    put16(to, kDosDate);
    put32(to, entry.crc);
    put32(to, std::uint32_t(entry.compressed));
    put32(to, std::uint32_t(entry.size));
    put16(to, unsigned(entry.name.size()));
}

// The header is 4 + 2 + 22 from putEntry + 2 = 30 bytes plus the name, which is why callers add 30
// + name.size() to offset_.
void ZipWriter::localHeader(const Entry &entry, std::uint64_t at) {
    std::string header;
    put32(header, kLocalSignature);
    put16(header, kVersion);
    putEntry(header, entry);
    // No extra field in local headers: zip64 offsets go only into the central directory.
    put16(header, 0);
    header += entry.name;
    writeAt(at, header.data(), header.size());
}

void ZipWriter::addPart(const std::string &name, std::string_view content) {
    z_stream z{};
    // Raw deflate (negative window bits), because zip stores no zlib header or trailer.
    if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        fail(ENOMEM);
    // deflateBound is enough for a single Z_FINISH call, so anything other than Z_STREAM_END is
    // treated as a failure.
    std::string deflated(deflateBound(&z, uLong(content.size())), '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(content.data()));
    z.avail_in = uInt(content.size());
    z.next_out = reinterpret_cast<Bytef *>(deflated.data());
    z.avail_out = uInt(deflated.size());
    const int status = deflate(&z, Z_FINISH);
    deflated.resize(z.total_out);
    deflateEnd(&z);
    if (status != Z_STREAM_END)
        fail(ENOMEM);
    Entry entry{
        name, std::uint32_t(crc32(0, reinterpret_cast<const Bytef *>(content.data()), uInt(content.size()))),
        deflated.size(), content.size(), offset_};
    localHeader(entry, offset_);
    // The header was written at offset_ without moving it, so the offset is advanced past it here
    // before the data is appended.
    offset_ += 30 + name.size();
    append(deflated.data(), deflated.size());
    entries_.push_back(std::move(entry));
}

void ZipWriter::beginPart(const std::string &name, size_t head) {
    part_ = Entry{name, 0, 0, 0, offset_};
    localHeader(part_, offset_); // its sizes are written again at the end
    offset_ += 30 + name.size();
    head_ = head;
    headAt_ = offset_;
    // Each stored block needs 5 bytes of header (a type byte, LEN and NLEN), so a head of 70000
    // reserves 70000 + 5 × 2 = 70010 bytes.
    const std::string room(head + 5 * storedBlocks(head), '\0');
    append(room.data(), room.size());
    bodySize_ = bodyCompressed_ = 0;
    bodyCrc_ = 0;
    stream_ = new Stream;
    // Raw deflate: the part's stored head and this stream make one deflate stream together.
    if (deflateInit2(&stream_->z, Z_BEST_SPEED, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        fail(ENOMEM);
    out_.resize(kOutBytes);
}

// Accumulates the CRC and size of the uncompressed bytes, then runs deflate into out_ until its
// input is used, appending each chunk at offset_.
void ZipWriter::deflatePiece(const std::string &piece, int flush) {
    bodyCrc_ =
        std::uint32_t(crc32(bodyCrc_, reinterpret_cast<const Bytef *>(piece.data()), uInt(piece.size())));
    bodySize_ += piece.size();
    z_stream &z = stream_->z;
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(piece.data()));
    z.avail_in = uInt(piece.size());
    for (;;) {
        z.next_out = reinterpret_cast<Bytef *>(out_.data());
        z.avail_out = uInt(out_.size());
        const int status = deflate(&z, flush);
        const size_t produced = out_.size() - z.avail_out;
        append(out_.data(), produced);
        bodyCompressed_ += produced;
        // A call that leaves room in out_ with no input left has nothing more to give now; with
        // Z_NO_FLUSH, zlib may still hold data back until endPart's Z_FINISH.
        if (status == Z_STREAM_END || (z.avail_in == 0 && z.avail_out > 0))
            return;
        // Z_BUF_ERROR only means no progress was possible on this call, so it is retried rather
        // than reported.
        if (status != Z_OK && status != Z_BUF_ERROR)
            fail(ENOMEM);
    }
}

// Takes one piece at a time, deflates it outside the lock so the caller can build the next piece
// meanwhile, and returns the buffer to empty_ for reuse. It exits only when stopping and nothing
// is left in full_.
void ZipWriter::compressLoop() {
    for (;;) {
        std::string piece;
        bool failed = false;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stopping_ || !full_.empty(); });
            if (full_.empty())
                return;
            piece = std::move(full_.front());
            full_.pop_front();
            busy_ = true;
            // After an error, later pieces are taken off the queue but not deflated, so nothing
            // more is written.
            failed = error_ != 0;
        }
        int error = 0;
        if (!failed) {
            try {
                deflatePiece(piece, Z_NO_FLUSH);
            } catch (const SheetError &) {
                // fail stored the errno before throwing.
                error = lastError_;
            }
        }
        piece.clear();
        {
            std::lock_guard lock(mutex_);
            busy_ = false;
            if (error != 0)
                error_ = error;
            empty_.push_back(std::move(piece));
        }
        changed_.notify_all();
    }
}

// Blocks while kQueuedPieces are waiting, and rethrows an error the worker recorded. The caller
// gets back a used buffer from empty_ when one exists, or an empty string otherwise.
void ZipWriter::write(std::string &piece) {
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return full_.size() < kQueuedPieces || error_ != 0; });
        if (error_ != 0)
            fail(error_);
        full_.push_back(std::move(piece));
        piece = std::string();
        if (!empty_.empty()) {
            piece = std::move(empty_.back());
            empty_.pop_back();
        }
    }
    changed_.notify_all();
}

void ZipWriter::waitIdle() {
    std::unique_lock lock(mutex_);
    // An empty queue is not enough: the last piece may still be inside deflatePiece, which busy_
    // shows.
    changed_.wait(lock, [&] { return (full_.empty() && !busy_) || error_ != 0; });
    if (error_ != 0)
        fail(error_);
}

void ZipWriter::endPart(std::string_view head) {
    // Must come first: the worker's appends move offset_, and the final flush has to land after
    // them.
    waitIdle();
    // Z_FINISH with no input flushes what zlib held back and writes the final block.
    deflatePiece(std::string(), Z_FINISH);
    deflateEnd(&stream_->z);
    delete stream_;
    stream_ = nullptr;
    out_ = std::string();

    // The head as stored blocks, none final: the deflated body after them ends the stream.
    std::string text(head.substr(0, head_));
    // The head is cut or padded to exactly head_ bytes, so the blocks fill the reserved room
    // exactly.
    text.resize(head_, ' ');
    std::string blocks;
    // Each block's first byte is 0 (not final, stored), so a decoder reads on into the deflated
    // body, whose last block ends the stream. A head of 70000 gives blocks of 65535 and 4465
    // bytes.
    for (size_t at = 0, n = storedBlocks(head_); n > 0; --n) {
        const size_t length = std::min(kStoredBlock, text.size() - at);
        blocks += '\0';
        put16(blocks, unsigned(length));
        // NLEN is the one's complement of LEN, which a decoder checks.
        put16(blocks, unsigned(~length & 0xFFFF));
        blocks.append(text, at, length);
        at += length;
    }
    writeAt(headAt_, blocks.data(), blocks.size());

    const uLong headCrc = crc32(0, reinterpret_cast<const Bytef *>(text.data()), uInt(text.size()));
    // crc32_combine gives the CRC of the head followed by the body without reading the body bytes
    // again.
    part_.crc = std::uint32_t(crc32_combine(headCrc, bodyCrc_, z_off_t(bodySize_)));
    part_.size = text.size() + bodySize_;
    part_.compressed = blocks.size() + bodyCompressed_;
    // The sizes must fit the 32-bit fields of the local header, which carries no zip64 extra.
    if (part_.size >= kLargestPart || part_.compressed >= kLargestPart)
        fail(EFBIG);
    localHeader(part_, part_.offset);
    entries_.push_back(std::move(part_));
}

void ZipWriter::finish() {
    const std::uint64_t directoryAt = offset_;
    std::string directory;
    for (const Entry &entry : entries_) {
        // An entry counts as far when its local header starts at or beyond zip64From_; its offset
        // field then holds 0xFFFFFFFF and the real offset goes into a zip64 extra field.
        const bool far = entry.offset >= zip64From_;
        put32(directory, kCentralSignature);
        put16(directory, far ? kVersion64 : kVersion); // made by (MS-DOS attributes)
        put16(directory, far ? kVersion64 : kVersion); // needed
        putEntry(directory, entry);
        // 12 = 2-byte tag + 2-byte length + 8-byte offset.
        put16(directory, far ? 12 : 0); // extra
        put16(directory, 0);            // comment
        put16(directory, 0);            // disk
        put16(directory, 0);            // internal attributes
        put32(directory, 0);            // external attributes
        put32(directory, far ? 0xFFFFFFFFu : std::uint32_t(entry.offset));
        directory += entry.name;
        if (far) { // zip64: the local header's offset
            put16(directory, 0x0001);
            put16(directory, 8);
            put64(directory, entry.offset);
        }
    }
    const std::uint64_t directoryEnd = directoryAt + directory.size();
    // Either end of the directory at or past the threshold adds the zip64 end record and its
    // locator before the classic end record.
    const bool far = directoryEnd >= zip64From_ || directoryAt >= zip64From_;
    if (far) {
        put32(directory, kEnd64Signature);
        // Bytes of the record after this field: 2 + 2 + 4 + 4 + 8 + 8 + 8 + 8 = 44.
        put64(directory, 44);
        put16(directory, kVersion64);
        put16(directory, kVersion64);
        put32(directory, 0);
        put32(directory, 0);
        put64(directory, entries_.size());
        put64(directory, entries_.size());
        put64(directory, directoryEnd - directoryAt);
        put64(directory, directoryAt);
        put32(directory, kLocator64Signature);
        put32(directory, 0);
        // The zip64 end record starts right where the directory ends.
        put64(directory, directoryEnd);
        put32(directory, 1);
    }
    put32(directory, kEndSignature);
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, unsigned(entries_.size()));
    put16(directory, unsigned(entries_.size()));
    // Marks these as held in the zip64 record.
    put32(directory, far ? 0xFFFFFFFFu : std::uint32_t(directoryEnd - directoryAt));
    put32(directory, far ? 0xFFFFFFFFu : std::uint32_t(directoryAt));
    put16(directory, 0);
    append(directory.data(), directory.size());
}

} // namespace sheets
