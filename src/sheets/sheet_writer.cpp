/*
 * Writes rows to a work file beside the target and renames it into place only on finish.
 * SheetWriter creates the work file exclusively, hands it to CsvSheet or the xlsx writer, and fits
 * each row to the header's width. On finish it closes the format, syncs the file, renames it over
 * the target and syncs the folder. Any failure, or destruction before finish, runs abort, which
 * drops the format and unlinks the work file.
 */
#include "sheets/sheet_writer.h"
#include "sheets/work_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

namespace sheets {

namespace {

// Only the text is lowered, so ending must be lowercase; "INFORME.CSV" matches ".csv".
bool endsWith(const std::string &text, const char *ending) {
    const size_t n = std::strlen(ending);
    if (text.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != ending[i])
            return false;
    return true;
}

std::string twoDigits(int n) {
    // Keeps the last two digits: 7 gives "07" and 2024 gives "24".
    return std::string{char('0' + n / 10 % 10), char('0' + n % 10)};
}

std::string dateText(const Date &date) {
    std::string year = std::to_string(date.year);
    if (year.size() < 4)
        year.insert(0, 4 - year.size(), '0');
    // The year is padded to four digits, so day 3, month 7 of year 5 gives "03/07/0005".
    return twoDigits(date.day) + '/' + twoDigits(date.month) + '/' + year;
}

// Synced so that a rename after it never shows a name over half a file after a power cut.
void syncPath(const std::string &path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        // errno is saved before close, which may overwrite it.
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        throw SheetError("No se puede guardar «" + path + "»: " + systemCause(error) + ".");
    }
    ::close(fd);
}

// ';' separated, decimal commas, dates as dd/mm/yyyy: what a spreadsheet in Spanish reads as numbers
// and dates. UTF-8 with a byte-order mark, so that it does not take the text for Windows-1252.
class CsvSheet : public SheetFormat {
public:
    CsvSheet(const std::string &path, const std::vector<std::string> &headers) : path_(path) {
        // There is no O_CREAT because SheetWriter has already created the file. The BOM and the
        // header row go into the buffer first, with the headers as text cells so they are quoted
        // like any text.
        fd_ = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd_ < 0)
            fail();
        buffer_ = "\xEF\xBB\xBF";
        std::vector<Cell> row(headers.begin(), headers.end());
        addRow(row);
    }
    ~CsvSheet() override {
        if (fd_ >= 0)
            ::close(fd_);
    }

    void addRow(const std::vector<Cell> &row) override {
        for (size_t i = 0; i < row.size(); ++i) {
            if (i > 0)
                buffer_ += ';';
            append(row[i]);
        }
        buffer_ += "\r\n"; // RFC 4180's line end
        if (buffer_.size() >= kFlushBytes)
            flush();
    }

    void close() override {
        flush();
        // fd_ is cleared before fail throws so that the destructor does not close it again.
        if (::close(fd_) != 0) {
            fd_ = -1;
            fail();
        }
        fd_ = -1;
    }

private:
    static constexpr size_t kFlushBytes = 1 << 20;

    // Only text cells are quoted, since csvText's output for other cells holds none of ; " CR LF.
    // Text holding any of them is quoted with each quote doubled, so a"b becomes "a""b".
    void append(const Cell &cell) {
        const auto *text = std::get_if<std::string>(&cell);
        if (!text) {
            buffer_ += csvText(cell);
            return;
        }
        if (text->find_first_of(";\"\r\n") == std::string::npos) {
            buffer_ += *text;
            return;
        }
        buffer_ += '"';
        for (char c : *text) {
            if (c == '"')
                buffer_ += '"';
            buffer_ += c;
        }
        buffer_ += '"';
    }

    void flush() {
        const char *at = buffer_.data();
        size_t left = buffer_.size();
        // write may take only part of the buffer, so the loop continues from where it stopped;
        // EINTR is retried, and a zero or negative result throws.
        while (left > 0) {
            const ssize_t written = ::write(fd_, at, left);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                fail();
            at += written;
            left -= static_cast<size_t>(written);
        }
        buffer_.clear();
    }

    [[noreturn]] void fail() const {
        throw SheetError("No se puede escribir «" + path_ + "»: " + systemCause(errno) + ".");
    }

    std::string path_;
    int fd_ = -1;
    std::string buffer_;
};

} // namespace

// Spanish text for causes the user can act on; other codes fall back to strerror.
std::string systemCause(int error) {
    switch (error) {
    case ENOSPC:
        return "disco lleno";
    case EDQUOT:
        return "se ha agotado la cuota del disco";
    case EFBIG:
        return "supera el tamaño de archivo permitido";
    case EROFS:
    case EACCES:
    case EPERM:
        return "falta permiso o el disco es de solo lectura";
    case ENOENT:
        return "la carpeta no existe";
    default:
        return std::strerror(error);
    }
}

std::optional<Format> formatOf(const std::string &path) {
    if (endsWith(path, ".csv"))
        return Format::Csv;
    if (endsWith(path, ".xlsx"))
        return Format::Xlsx;
    return std::nullopt;
}

std::string csvText(const Cell &cell) {
    struct Text {
        std::string operator()(std::monostate) const { return {}; }
        std::string operator()(std::int64_t n) const { return std::to_string(n); }
        std::string operator()(double x) const {
            char digits[32];
            // The shortest digits that read back as the same number.
            const auto [end, error] = std::to_chars(digits, digits + sizeof digits, x);
            std::string text(digits, error == std::errc() ? end : digits);
            // 1234.5 becomes "1234,5", and its comma does not clash with the ';' separator. If
            // to_chars fails, the text is empty.
            std::replace(text.begin(), text.end(), '.', ',');
            return text;
        }
        std::string operator()(const std::string &s) const { return s; }
        std::string operator()(const Date &d) const { return dateText(d); }
        std::string operator()(const DateTime &t) const {
            return dateText(t.date) + ' ' + twoDigits(t.hour) + ':' + twoDigits(t.minute) + ':' +
                   twoDigits(t.second);
        }
        std::string operator()(bool yes) const { return yes ? "Sí" : "No"; }
    };
    return std::visit(Text{}, cell);
}

std::unique_ptr<SheetFormat> csvSheet(const std::string &temporary, const std::vector<std::string> &headers) {
    return std::make_unique<CsvSheet>(temporary, headers);
}

SheetWriter::SheetWriter(const std::string &path, const std::vector<std::string> &headers,
                         const std::string &title)
    : path_(path), columns_(headers.size()) {
    const std::optional<Format> format = formatOf(path);
    if (!format)
        throw SheetError("«" + path +
                         "» no termina en .xlsx ni en .csv: no se sabe en qué formato guardarlo.");
    format_ = *format;
    // Beside the file, so that the rename stays within one file system; a killed writer's is removed
    // by the next one in the folder.
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // A path with no folder means the current one.
    removeLeftoverWorkFiles(folder.empty() ? std::string(".") : folder.string());
    const std::string work = workFileName(path);
    // O_EXCL makes the work file a lock, so a second writer to the same path stops here.
    // temporary_ is set only after this succeeds, so abort never unlinks another writer's file.
    const int fd = ::open(work.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EEXIST)
        throw SheetError("Ya se está guardando «" + path + "» (queda «" + work + "»).");
    if (fd < 0)
        throw SheetError("No se puede escribir en la carpeta de «" + path + "»: " + systemCause(errno) + ".");
    ::close(fd);
    temporary_ = work;
    try {
        sheet_ =
            format_ == Format::Csv ? csvSheet(temporary_, headers) : xlsxSheet(temporary_, headers, title);
    } catch (...) {
        // A throwing constructor gets no destructor call, so the work file is removed here.
        abort();
        throw;
    }
}

SheetWriter::~SheetWriter() {
    abort();
}

void SheetWriter::addRow(const std::vector<Cell> &row) {
    if (done_)
        throw SheetError("La hoja «" + path_ + "» ya está cerrada.");
    if (row.size() == columns_) {
        sheet_->addRow(row);
        return;
    }
    // A long row is cut and a short one is padded with empty cells: with three headers, five
    // values keep the first three, and two values get one empty cell.
    std::vector<Cell> fitted(row.begin(), row.begin() + std::min(row.size(), columns_));
    fitted.resize(columns_);
    sheet_->addRow(fitted);
}

void SheetWriter::finish() {
    if (done_)
        throw SheetError("La hoja «" + path_ + "» ya está cerrada.");
    try {
        sheet_->close();
        sheet_.reset();
        // The format is closed and released first so that all its bytes are in the file before the
        // sync and the rename.
        syncPath(temporary_, O_RDONLY);
        std::filesystem::rename(temporary_, path_);
    } catch (const std::filesystem::filesystem_error &e) {
        abort();
        throw SheetError("No se puede guardar «" + path_ + "»: " + e.code().message() + ".");
    } catch (...) {
        abort();
        throw;
    }
    // done_ is set once the file is in place, so a throwing folder sync leaves the new file to the
    // destructor's abort untouched. The folder sync makes the rename itself durable.
    done_ = true;
    const std::filesystem::path folder = std::filesystem::path(path_).parent_path();
    syncPath(folder.empty() ? std::string(".") : folder.string(), O_RDONLY | O_DIRECTORY);
}

void SheetWriter::abort() {
    // Runs at most once, and does nothing after finish.
    if (done_)
        return;
    done_ = true;
    sheet_.reset();
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
}

} // namespace sheets
