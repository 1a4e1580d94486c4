// Values quoted by SQLQuote come back from the server byte for byte: thousands of
// generated strings of quotes, backslashes, NULs, broken UTF-8, Korean in UTF-8 and
// in the Korean code page and that code page's extended syllables, each sent as
// SELECT '…' together with its HEX(), in a UTF-8 session and in the Korean session
// of an old server whose sessions start in its own latin1 and of one whose sessions
// start in euckr. Runs against the plain sandbox and again against its legacy mode.
#include "db/cMySQL.h"
#include "db/modMySQL_Func.h"

#include "RecordingDialogs.h"
#include "TestEnv.h"
#include "os/AnsiCodec.h"
#include "util/AppTitle.h"

#include <random>
#include <vector>

namespace {

class QuotingTest : public TempProgramFolder
{
  protected:
    void SetUp() override
    {
        TempProgramFolder::SetUp();
        AppTitle = QStringLiteral("C/S 관리자");
        v5 = TestEnv::adminScalar(QStringLiteral("SELECT VERSION()")).startsWith(QLatin1String("5."));
    }
    void TearDown() override
    {
        TestEnv::adminExec(QStringLiteral("SET GLOBAL init_connect = ''"));
        TempProgramFolder::TearDown();
    }

    bool v5 = false;
    RecordingDialogs dialogs;
};

// The pieces the strings are made of, as bytes.
std::vector<QByteArray> pieces()
{
    const AnsiCodec cp949(AnsiCodec::Kind::Cp949);
    const QString korean = QStringLiteral("로벤지사후불정산 김철수");
    // Syllables only the code page's extension holds (lead bytes 0x81 to 0xC6).
    const QString extended = QStringLiteral("똠햏쀍뷁갂");
    std::vector<QByteArray> list = {
        "'",
        "''",
        "\\",
        "\\'",
        "'\\",
        "\\\\",
        QByteArray(1, '\0'),
        "\"",
        "`",
        "%",
        "_",
        "a",
        "Z",
        "0",
        " ",
        "\t",
        "\r\n",
        "\x1a",
        "?",
        ";",
        "--",
        "/*",
        "*/",
        "#",
        // Broken UTF-8: a lone continuation, a cut sequence, bytes UTF-8 never has, a surrogate.
        "\x80",
        "\xC3",
        "\xE2\x82",
        "\xFF",
        "\xFE",
        "\xED\xA0\x80",
        "\xC0\xAF",
        // Korean in both encodings; the extended syllables in both; a lead byte left alone.
        korean.toUtf8(),
        cp949.encode(korean),
        extended.toUtf8(),
        cp949.encode(extended),
        "\x81",
        "\xB0",
        // A trail byte that is a quote or a backslash in no Korean code page, but after a lead.
        "\xB0'",
        "\x81\\",
    };
    return list;
}

struct Session
{
    const char* name;
    const char* initConnect; // what the session starts in, before the program says anything
    const char* charset;     // sCharSet of the connect
    bool onlyOn5;            // init_connect cannot set up a 10.x session the library would know of
    AnsiCodec::Kind codec5;  // the connection's code page on a 5.x server
};

const Session Sessions[] = {
    {"UTF-8 session", "", "", false, AnsiCodec::Kind::Utf8},
    {"Korean session asked in the handshake", "", "euckr", false, AnsiCodec::Kind::Cp949},
    {"Korean session of an old server that starts it in latin1", "SET NAMES latin1", "euckr", true,
     AnsiCodec::Kind::Cp949},
    {"Korean session of an old server that starts it in euckr", "SET NAMES euckr", "euckr", true,
     AnsiCodec::Kind::Cp949},
};

TEST_F(QuotingTest, QuotedValuesComeBackByteForByte)
{
    const std::vector<QByteArray> parts = pieces();
    constexpr int Values = 3000, PerStatement = 50;
    int sessionsRun = 0;
    for (const Session& s : Sessions) {
        SCOPED_TRACE(s.name);
        if (s.onlyOn5 && !v5)
            continue;
        ++sessionsRun;
        ASSERT_TRUE(TestEnv::adminExec(QStringLiteral("SET GLOBAL init_connect = '%1'").arg(s.initConnect)));
        cMySQL c;
        // The desk login, to which init_connect applies: it has no administrative rights.
        ASSERT_TRUE(c.real_connect(TestEnv::sandboxHost(), TestEnv::DeskUser, TestEnv::DeskPassword,
                                   QStringLiteral("app_admin"), TestEnv::sandboxPort(), QString(), 0, false,
                                   QString::fromLatin1(s.charset)));
        // Whatever the session is in, the connection's code page is the session's.
        auto session = c.query(QStringLiteral("SHOW VARIABLES LIKE 'character_set_client'"), false);
        ASSERT_TRUE(session);
        ASSERT_EQ(c.codec().kind(),
                  AnsiCodec::forCharsetName(session->Value(1).toLatin1().constData()).kind());
        if (v5) {
            ASSERT_EQ(c.codec().kind(), s.codec5);
        }
        const AnsiCodec codec = c.codec();

        std::mt19937 random(31);
        int failures = 0;
        for (int first = 0; first < Values && failures < 10; first += PerStatement) {
            // Each string is bytes as they might reach the program, read as it reads text
            // of the session's code page; what it holds then goes out quoted.
            std::vector<QString> held;
            QString sql = QStringLiteral("SELECT ");
            for (int k = 0; k < PerStatement; ++k) {
                QByteArray bytes;
                const int length = int(random() % 12);
                for (int p = 0; p < length; ++p)
                    bytes += parts[random() % parts.size()];
                const QString text = codec.decode(bytes.constData(), bytes.size());
                QString variable = text;
                const QString quoted = modMySQL_Func::SQLQuote(variable);
                // The value is the text before a NUL: SQLQuote cuts there.
                held.push_back(text.left(text.indexOf(QChar(0)) < 0 ? text.size() : text.indexOf(QChar(0))));
                sql += QStringLiteral("%1'%2', HEX('%2')").arg(k ? QStringLiteral(", ") : QString(), quoted);
            }
            const RecordsetPtr rs = c.query(sql, false);
            ASSERT_TRUE(rs) << sql.toStdString();
            ASSERT_EQ(rs->FieldCount(), 2 * PerStatement);
            for (int k = 0; k < PerStatement; ++k) {
                // The server holds every byte; the value read back has lost its trailing
                // blanks, as every value read from the server does.
                const QByteArray sent = codec.encode(held[size_t(k)]);
                QByteArray withoutTrailingBlanks = sent;
                while (withoutTrailingBlanks.endsWith(' '))
                    withoutTrailingBlanks.chop(1);
                const QString back = rs->Value(2 * k);
                const QString serverHex = rs->Value(2 * k + 1);
                if (codec.encode(back) != withoutTrailingBlanks ||
                    serverHex != QString::fromLatin1(sent.toHex().toUpper())) {
                    ADD_FAILURE() << "value " << first + k << " sent " << sent.toHex(' ').toStdString()
                                  << "\n  back " << codec.encode(back).toHex(' ').toStdString()
                                  << "\n  server holds " << serverHex.toStdString();
                    ++failures;
                }
            }
        }
    }
    EXPECT_GE(sessionsRun, 2);
    EXPECT_EQ(dialogs.count(), 0);
}

} // namespace
