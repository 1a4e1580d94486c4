#pragma once
// Converts text at the client-library boundary with the code page of a
// connection's character set: euckr and cp949 as CP949, the utf8 family as
// UTF-8, anything else as Latin-1.

#include <QByteArray>
#include <QString>

class AnsiCodec
{
  public:
    enum class Kind { Utf8, Cp949, Latin1 };

    static AnsiCodec forCharsetName(const char* charsetName);
    explicit AnsiCodec(Kind kind = Kind::Utf8) : m_kind(kind) {}

    Kind kind() const { return m_kind; }
    QByteArray encode(const QString& text) const;
    QString decode(const char* bytes, qsizetype length) const;
    // The same into a buffer of the caller's with room for length + 1 units (no code
    // page here gives more units than bytes); returns the number of units written.
    qsizetype decodeInto(const char* bytes, qsizetype length, char16_t* out) const;
    // True when every character of the text has a form in this code page
    // (encode puts "?" for those that have none).
    bool canEncode(const QString& text) const;

  private:
    Kind m_kind;
};
