#include "loopback.h"
#include "platform/db/connection.h"
#include "platform/rtl/exceptions.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <atomic>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace Tarquil {
namespace {

// A SQL Server stand-in on 127.0.0.1 that speaks just enough TDS to be sent a login: it answers the
// client's pre-login packet (type 0x12) without encryption and reads the login packet (type 0x10)
// that follows, with the user name, password and database as the driver understood them.
class TTdsListener {
public:
    TTdsListener()
        : FListener(Test::ListenOnLoopback(FPort, 4))
    {
        FThread = std::thread([this] { Serve(); });
    }
    ~TTdsListener() { Stop(); }

    int Port() const { return FPort; }
    // Ends the listener; what it was sent can be read from then on.
    void Stop()
    {
        if (!FThread.joinable())
            return;
        FStopping = true;
        FThread.join();
        ::close(FListener);
    }

    // What the first connection sent; read after Stop.
    int FirstPacketType = -1;
    QString UserName, Password, Database;

private:
    int FPort = 0;
    int FListener = -1;
    std::atomic<bool> FStopping { false };
    std::thread FThread;

    static bool ReadFully(int socket, char* data, size_t size)
    {
        size_t done = 0;
        while (done < size) {
            pollfd p { socket, POLLIN, 0 };
            if (::poll(&p, 1, 5000) <= 0)
                return false;
            const ssize_t n = ::recv(socket, data + done, size - done, 0);
            if (n <= 0)
                return false;
            done += size_t(n);
        }
        return true;
    }

    // One TDS packet: its type and its data after the eight-byte header.
    static bool ReadPacket(int socket, int& type, QByteArray& data)
    {
        unsigned char head[8];
        if (!ReadFully(socket, reinterpret_cast<char*>(head), sizeof head))
            return false;
        type = head[0];
        const int length = (head[2] << 8) | head[3];
        if (length < 8)
            return false;
        data.resize(length - 8);
        return ReadFully(socket, data.data(), size_t(data.size()));
    }

    // A login field: its offset and length (UTF-16 units) stand at `index` of the offset table.
    static QByteArray Field(const QByteArray& login, int index)
    {
        const int at = 36 + 4 * index;
        if (login.size() < at + 4)
            return {};
        const auto word = [&](int i) { return int(uchar(login[i])) | (int(uchar(login[i + 1])) << 8); };
        return login.mid(word(at), 2 * word(at + 2));
    }

    static QString Utf16(const QByteArray& bytes)
    {
        return QString(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2);
    }

    void Serve()
    {
        bool first = true;
        while (!FStopping) {
            pollfd p { FListener, POLLIN, 0 };
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const int socket = ::accept(FListener, nullptr, nullptr);
            if (socket < 0)
                continue;
            if (first) {
                first = false;
                Login(socket);
            }
            ::close(socket);
        }
    }

    void Login(int socket)
    {
        int type = 0;
        QByteArray data;
        if (!ReadPacket(socket, type, data))
            return;
        FirstPacketType = type;
        // The answer: version 15.0, encryption not supported.
        const QByteArray options("\x00\x00\x0B\x00\x06\x01\x00\x11\x00\x01\xFF"
                                 "\x0F\x00\x07\xD0\x00\x00"
                                 "\x02",
            18);
        QByteArray answer("\x04\x01\x00\x00\x00\x00\x01\x00", 8);
        answer += options;
        answer[3] = char(answer.size());
        ::send(socket, answer.constData(), size_t(answer.size()), MSG_NOSIGNAL);
        if (!ReadPacket(socket, type, data) || type != 0x10)
            return;
        UserName = Utf16(Field(data, 1));
        // The password's bytes have their halves swapped and are XORed with 0xA5.
        QByteArray password = Field(data, 2);
        for (char& c : password) {
            const uchar b = uchar(c) ^ 0xA5;
            c = char((b >> 4) | (b << 4));
        }
        Password = Utf16(password);
        Database = Utf16(Field(data, 8));
    }
};

TConnectionSettings StandInSettings(const TTdsListener& server)
{
    TConnectionSettings s;
    s.Driver = QStringLiteral("MSDAC");
    s.Server = QStringLiteral("127.0.0.1");
    s.Port = server.Port();
    s.Database = QStringLiteral("sales");
    s.UserName = QStringLiteral("sa");
    return s;
}

TEST(MsSqlTest, TheDriverSendsItsLoginWithTheSettingsAsTheyStand)
{
    TTdsListener server;
    TConnectionSettings s = StandInSettings(server);
    s.Database = QStringLiteral("sales;PORT=1");
    s.UserName = QStringLiteral("a}b;PORT=1");
    s.Password = QStringLiteral("p}}w;d{x}");
    try {
        ConnectDatabase(s);
        ADD_FAILURE() << "connected to a stand-in";
    } catch (const EDatabaseError& e) {
        EXPECT_FALSE(e.Message().contains(QStringLiteral("p}}w"))) << e.Message().toStdString();
        EXPECT_FALSE(e.Message().contains(QStringLiteral("Local configuration error")))
            << e.Message().toStdString();
    }
    server.Stop();
    EXPECT_EQ(server.FirstPacketType, 0x12);
    EXPECT_EQ(server.UserName, s.UserName);
    EXPECT_EQ(server.Password, s.Password);
    EXPECT_EQ(server.Database, s.Database);
}

TEST(MsSqlTest, AValueFreeTdsCannotTakeIsRefusedBeforeConnecting)
{
    TTdsListener server;
    TConnectionSettings s = StandInSettings(server);
    s.Password = QStringLiteral("x};PORT=1;y");
    try {
        ConnectDatabase(s);
        ADD_FAILURE() << "connected";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("The SQL Server driver cannot take a PASSWORD holding \"};\""));
    }
    server.Stop();
    EXPECT_EQ(server.FirstPacketType, -1);
}

} // namespace
} // namespace Tarquil
