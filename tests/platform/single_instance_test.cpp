// One running program per user: a later start hands over to the running one,
// and what a program that died left behind does not stand in the way.
#include "platform/sys/single_instance.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace lembrix::testing {
namespace {

using platform::SingleInstance;
using Claim = SingleInstance::Claim;

class SingleInstanceTest : public ::testing::Test {
protected:
    // A later start, in a thread of its own while this one serves events.
    Claim laterStart(int timeoutMs = 5000) {
        std::atomic<bool> done = false;
        Claim claim = Claim::First;
        std::thread start([&] {
            SingleInstance later("lembrix", dir.path());
            claim = later.claim(timeoutMs);
            done = true;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, timeoutMs + 5000));
        start.join();
        return claim;
    }
    // The start-up lock beside the socket, as a deciding start holds it: the
    // open descriptor, or -1 when it could not be locked.
    static int holdStartLock(const QString& socket) {
        const int fd = ::open(QFile::encodeName(socket + ".lock").constData(),
                              O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }
    // A Unix socket bound at the path; listening or not.
    int bind(const QString& path, bool listening) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        std::copy(name.begin(), name.end(), address.sun_path);
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        if (listening) {
            EXPECT_EQ(::listen(fd, 4), 0);
        }
        return fd;
    }

    QTemporaryDir dir;
};

// One display gives one key however it is written, and a key holds only
// characters that are safe in a file name.
TEST(SingleInstanceKey, OneDisplayOneSafeKey) {
    const struct {
        const char* platform;
        QString x11;
        QString wayland;
        QString key;
    } cases[] = {
        {"xcb", ":0", "", "x11_0"},
        {"xcb", ":0.0", "", "x11_0"},
        {"xcb", "unix:0", "", "x11_0"},
        {"xcb", ":1.2", "", "x11_1"},
        {"xcb", "host.example:10.0", "", "x11host_example_10"},
        {"xcb", QString::fromUtf8(":ação"), "", "x11_a__o"},
        {"wayland", "", "wayland-1", "wayland-wayland-1"},
        {"wayland", "", "/run/w 1", "wayland-_run_w_1"},
        {"offscreen", ":0", "wayland-0", "offscreen"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x11.toStdString() + c.wayland.toStdString());
        EXPECT_EQ(SingleInstance::displayKey(c.platform, c.x11, c.wayland).toStdString(),
                  c.key.toStdString());
    }
    // A long one is cut to a digest that still differs from display to display.
    const QString a = SingleInstance::displayKey("xcb", QString(200, 'a') + ":0", "");
    const QString b = SingleInstance::displayKey("xcb", QString(200, 'a') + ":1", "");
    EXPECT_EQ(a.size(), 16);
    EXPECT_NE(a, b);
}

TEST_F(SingleInstanceTest, ALaterStartHandsOverAndTheRunningOneComesForward) {
    int handOvers = 0;
    {
        SingleInstance running("lembrix", dir.path());
        running.onHandOver = [&] { ++handOvers; };
        ASSERT_EQ(running.claim(), Claim::First);

        EXPECT_EQ(laterStart(), Claim::HandedOver);
        EXPECT_TRUE(QTest::qWaitFor([&] { return handOvers == 1; }));
        EXPECT_EQ(laterStart(), Claim::HandedOver);
        EXPECT_TRUE(QTest::qWaitFor([&] { return handOvers == 2; }));
    }
    // Once it has ended, the next start is the running one.
    SingleInstance next("lembrix", dir.path());
    EXPECT_EQ(next.claim(), Claim::First);
}

TEST_F(SingleInstanceTest, WhatAProgramThatDiedLeftBehindIsTakenOver) {
    SingleInstance probe("lembrix", dir.path());
    const QString socket = probe.socketPath();
    // It died holding the start-up lock, with its socket still on disk.
    const pid_t child = ::fork();
    if (child == 0) {
        const bool locked = holdStartLock(socket) >= 0;
        ::close(bind(socket, true));
        ::_exit(locked ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(QFile::exists(socket));
    ASSERT_TRUE(QFile::exists(socket + ".lock"));

    int handOvers = 0;
    SingleInstance running("lembrix", dir.path());
    running.onHandOver = [&] { ++handOvers; };
    EXPECT_EQ(running.claim(), Claim::First);
    EXPECT_EQ(laterStart(), Claim::HandedOver);
    EXPECT_TRUE(QTest::qWaitFor([&] { return handOvers == 1; }));
}

TEST_F(SingleInstanceTest, AStartWaitsForOneThatIsStillDeciding) {
    SingleInstance probe("lembrix", dir.path());
    const QString socket = probe.socketPath();
    // Another start holds the lock while it decides, and then listens.
    const int lock = holdStartLock(socket);
    ASSERT_GE(lock, 0);
    int listening = -1;
    QTimer::singleShot(300, [&] {
        listening = bind(socket, true); // accepts, never answers
        ::close(lock);
    });
    // Not waiting, the later start would find nobody and run as well.
    EXPECT_EQ(laterStart(2000), Claim::NoAnswer);
    ::close(listening);
    EXPECT_FALSE(QFile::exists(socket + ".lock")); // it goes with its last holder
}

TEST_F(SingleInstanceTest, ARunningOneThatNeverAnswersIsNotDuplicated) {
    SingleInstance probe("lembrix", dir.path());
    const int fd = bind(probe.socketPath(), true); // accepts, never answers
    EXPECT_EQ(laterStart(300), Claim::NoAnswer);
    ::close(fd);
}

TEST_F(SingleInstanceTest, AnythingButTheRequestIsTurnedAway) {
    int handOvers = 0;
    SingleInstance running("lembrix", dir.path());
    running.onHandOver = [&] { ++handOvers; };
    ASSERT_EQ(running.claim(), Claim::First);
    // Only the whole word: junk after it is no request either.
    for (const QByteArray& request : {QByteArray("quit\n"), QByteArray(200, 'x'),
                                      QByteArray("show junk\n"), QByteArray("showx\n")}) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(running.socketPath());
        std::copy(name.begin(), name.end(), address.sun_path);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::write(fd, request.data(), request.size()), request.size());
        char answer[8];
        ssize_t read = -1;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            read = ::recv(fd, answer, sizeof answer, MSG_DONTWAIT);
            return read >= 0 || errno != EAGAIN;
        })) << request.constData();
        EXPECT_LE(read, 0); // closed (or reset) without an answer
        ::close(fd);
    }
    QTest::qWait(50);
    EXPECT_EQ(handOvers, 0);
}

// A program that stopped answering is followed by a new one; when the old
// one ends at last, the new one's socket stays where later starts find it.
TEST_F(SingleInstanceTest, AClosingProgramLeavesItsSuccessorsSocket) {
    auto old = std::make_unique<SingleInstance>("lembrix", dir.path());
    ASSERT_EQ(old->claim(), Claim::First);
    ASSERT_TRUE(QFile::remove(old->socketPath())); // as a successor's start does
    int handOvers = 0;
    SingleInstance successor("lembrix", dir.path());
    successor.onHandOver = [&] { ++handOvers; };
    ASSERT_EQ(successor.claim(), Claim::First);
    old.reset();
    EXPECT_TRUE(QFile::exists(successor.socketPath()));
    EXPECT_EQ(laterStart(), Claim::HandedOver);
    EXPECT_TRUE(QTest::qWaitFor([&] { return handOvers == 1; }));
}

} // namespace
} // namespace lembrix::testing
