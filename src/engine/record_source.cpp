#include "engine/record_source.h"

#include <cctype>

#include "engine/sqlite_util.h"

namespace engine {

namespace {

enum class TokenKind { Word, Number, Quoted, Other, End };

struct Token {
    TokenKind kind = TokenKind::End;
    size_t begin = 0;
    size_t end = 0;
};

bool isWordStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || (c & 0x80); }
bool isWordChar(char c) { return isWordStart(c) || std::isdigit(static_cast<unsigned char>(c)) || c == '$'; }

// SQL tokens as SQLite reads them, enough to tell names, literals and comments apart.
class Tokenizer {
public:
    explicit Tokenizer(const std::string &sql) : sql_(sql) {}

    Token next() {
        skipSpaceAndComments();
        Token token;
        token.begin = pos_;
        if (pos_ >= sql_.size()) {
            token.end = pos_;
            return token;
        }
        const char c = sql_[pos_];
        if (c == '\'' || c == '"' || c == '`') {
            token.kind = c == '\'' ? TokenKind::Other : TokenKind::Quoted;
            ++pos_;
            while (pos_ < sql_.size()) {
                if (sql_[pos_] == c) {
                    if (pos_ + 1 < sql_.size() && sql_[pos_ + 1] == c) {
                        pos_ += 2;
                        continue;
                    }
                    ++pos_;
                    break;
                }
                ++pos_;
            }
        } else if (c == '[') {
            token.kind = TokenKind::Quoted;
            const size_t close = sql_.find(']', pos_);
            pos_ = close == std::string::npos ? sql_.size() : close + 1;
        } else if (isWordStart(c)) {
            token.kind = TokenKind::Word;
            while (pos_ < sql_.size() && isWordChar(sql_[pos_]))
                ++pos_;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            token.kind = TokenKind::Number;
            while (pos_ < sql_.size() && (isWordChar(sql_[pos_]) || sql_[pos_] == '.'))
                ++pos_;
        } else {
            token.kind = TokenKind::Other;
            ++pos_;
        }
        token.end = pos_;
        return token;
    }

    size_t position() const { return pos_; }

private:
    void skipSpaceAndComments() {
        while (pos_ < sql_.size()) {
            if (std::isspace(static_cast<unsigned char>(sql_[pos_]))) {
                ++pos_;
            } else if (sql_.compare(pos_, 2, "--") == 0) {
                const size_t eol = sql_.find('\n', pos_);
                pos_ = eol == std::string::npos ? sql_.size() : eol + 1;
            } else if (sql_.compare(pos_, 2, "/*") == 0) {
                const size_t close = sql_.find("*/", pos_ + 2);
                pos_ = close == std::string::npos ? sql_.size() : close + 2;
            } else {
                break;
            }
        }
    }

    const std::string &sql_;
    size_t pos_ = 0;
};

bool isWord(const std::string &sql, const Token &token, const char *word) {
    return token.kind == TokenKind::Word && sameName(sql.substr(token.begin, token.end - token.begin), word);
}

bool isChar(const std::string &sql, const Token &token, char c) {
    return token.kind == TokenKind::Other && token.end == token.begin + 1 && sql[token.begin] == c;
}

// A name token without its quotes; nullopt for a token that is no name.
std::optional<std::string> nameOf(const std::string &sql, const Token &token) {
    const std::string text = sql.substr(token.begin, token.end - token.begin);
    if (token.kind == TokenKind::Word)
        return text;
    if (token.kind != TokenKind::Quoted || text.size() < 2)
        return std::nullopt;
    if (text.front() == '[')
        return text.substr(1, text.size() - 2);
    std::string name;
    for (size_t i = 1; i + 1 < text.size(); ++i) {
        name += text[i];
        if (text[i] == text.front())
            ++i;  // a doubled quote stands for one
    }
    return name;
}

}  // namespace

std::optional<ViewInOrder> viewInOrder(const std::string &sql) {
    Tokenizer tokens(sql);
    if (!isWord(sql, tokens.next(), "select") || !isChar(sql, tokens.next(), '*') || !isWord(sql, tokens.next(), "from"))
        return std::nullopt;
    const auto view = nameOf(sql, tokens.next());
    if (!view || !isWord(sql, tokens.next(), "order") || !isWord(sql, tokens.next(), "by"))
        return std::nullopt;
    const auto column = nameOf(sql, tokens.next());
    if (!column)
        return std::nullopt;
    Token token = tokens.next();
    if (isWord(sql, token, "asc"))
        token = tokens.next();
    if (isChar(sql, token, ';'))
        token = tokens.next();
    if (token.kind != TokenKind::End)
        return std::nullopt;
    return ViewInOrder{*view, *column};
}

std::string quoteDottedNames(const std::string &sql, const std::vector<std::string> &dottedNames) {
    std::string result;
    size_t copied = 0;
    Tokenizer tokens(sql);
    for (Token token = tokens.next(); token.kind != TokenKind::End; token = tokens.next()) {
        if (token.kind != TokenKind::Word)
            continue;
        // A dotted name is written as one piece: word, '.', word with nothing in between.
        size_t end = token.end;
        if (end >= sql.size() || sql[end] != '.' || end + 1 >= sql.size() || !isWordStart(sql[end + 1]))
            continue;
        end += 1;
        while (end < sql.size() && isWordChar(sql[end]))
            ++end;
        const std::string name = sql.substr(token.begin, end - token.begin);
        for (const std::string &dotted : dottedNames) {
            if (!sameName(name, dotted))
                continue;
            result += sql.substr(copied, token.begin - copied) + quoteIdentifier(dotted);
            copied = end;
            break;
        }
        while (tokens.position() < end)
            tokens.next();
    }
    return result + sql.substr(copied);
}

std::optional<size_t> selectStarFromOffset(const std::string &sql) {
    Tokenizer tokens(sql);
    if (!isWord(sql, tokens.next(), "select") || !isChar(sql, tokens.next(), '*'))
        return std::nullopt;
    const Token from = tokens.next();
    if (!isWord(sql, from, "from"))
        return std::nullopt;
    int depth = 0;
    bool afterBy = false;
    for (Token token = tokens.next(); token.kind != TokenKind::End; token = tokens.next()) {
        if (isChar(sql, token, '('))
            ++depth;
        else if (isChar(sql, token, ')'))
            --depth;
        else if (depth == 0 && isWord(sql, token, "by"))
            afterBy = true;
        else if (depth == 0 && afterBy && token.kind == TokenKind::Number)
            return std::nullopt;
        else if (depth == 0 && (isWord(sql, token, "limit") || isWord(sql, token, "having")))
            afterBy = false;
    }
    return from.begin;
}

}  // namespace engine
