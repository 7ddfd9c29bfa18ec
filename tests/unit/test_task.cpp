/*
 * Tests coroutine tasks by driving them with waitFor until they finish: values and exceptions must
 * come through co_await, and work launched in a CoroutineScope must stop when the scope's owner is
 * destroyed. Delayed tasks serve both as the work under test and as a way to let pending timers
 * and sockets proceed. Counters live outside the owners, so they can still be read after an owner
 * is gone. The network cases use servers on the loopback address.
 */
#include "core/http.h"
#include "core/task.h"
#include "core/errors.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace {

Task<int> delayed(int ms, int value)
{
    co_await sleepFor(ms);
    co_return value;
}

Task<int> sum()
{
    int a = co_await delayed(5, 2);
    int b = co_await delayed(5, 3);
    co_return a + b;
}

Task<int> failing()
{
    co_await sleepFor(1);
    throw AppException("boom");
}

struct Owner {
    explicit Owner(int* w) : writes(w) {}
    int* writes;
    CoroutineScope scope;
    Task<void> work(int ms)
    {
        co_await sleepFor(ms);
        ++*writes;
    }
};

} // namespace

TEST(Task, ChainsResultsAndFailures)
{
    EXPECT_EQ(waitFor(sum()), 5);
    try {
        waitFor(failing());
        FAIL() << "expected a failure";
    } catch (const AppException& e) {
        EXPECT_EQ(e.text(), "boom");
    }
}

TEST(CoroutineScope, FinishedTasksLeaveTheScope)
{
    int writes = 0;
    Owner owner(&writes);
    owner.scope.launch(owner.work(1));
    owner.scope.launch(owner.work(1));
    // Both tasks are still suspended in their sleep here; the count falls to 0 once the wait below
    // lets them finish.
    EXPECT_EQ(owner.scope.activeCount(), 2);
    waitFor(delayed(30, 0));
    EXPECT_EQ(writes, 2);
    EXPECT_EQ(owner.scope.activeCount(), 0);
}

TEST(CoroutineScope, ContinuationOfADeadOwnerNeverRuns)
{
    int writes = 0;
    {
        auto owner = std::make_unique<Owner>(&writes);
        owner->scope.launch(owner->work(10));
    }
    // Waits 40 ms, well past the 10 ms sleep, so a continuation that survived its owner would have
    // shown up in the count.
    waitFor(delayed(40, 0));
    EXPECT_EQ(writes, 0);
}

// A reply that arrives after its owner died changes nothing, and the request is aborted.
TEST(CoroutineScope, PendingRequestIsAbortedWithItsOwner)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QTcpSocket* peer = nullptr;
    QObject::connect(&server, &QTcpServer::newConnection, [&] { peer = server.nextPendingConnection(); });

    struct Caller {
        explicit Caller(int* r) : results(r) {}
        int* results;
        CoroutineScope scope;
        Task<void> call(QUrl url)
        {
            co_await Http::send("GET", url);
            ++*results;
        }
    };
    int results = 0;
    auto caller = std::make_unique<Caller>(&results);
    caller->scope.launch(caller->call(QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(server.serverPort()))));
    // Polls for up to 200 rounds of 5 ms, about a second; the request must have reached the server
    // before its owner is destroyed.
    for (int i = 0; i < 200 && !peer; ++i) waitFor(delayed(5, 0));
    ASSERT_NE(peer, nullptr);
    caller.reset();
    peer->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    peer->flush();
    waitFor(delayed(50, 0));
    EXPECT_EQ(results, 0);
    // The client side of the connection is gone.
    for (int i = 0; i < 200 && peer->state() != QAbstractSocket::UnconnectedState; ++i) waitFor(delayed(5, 0));
    EXPECT_EQ(peer->state(), QAbstractSocket::UnconnectedState);
}

TEST(Http, DeadPortRaisesNetworkError)
{
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    // Closing frees a port that was just in use, so the request finds nobody listening there.
    probe.close();
    try {
        waitFor(Http::send("GET", QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port))));
        FAIL() << "expected a failure";
    } catch (const NetworkException& e) {
        EXPECT_TRUE(e.text().startsWith("Network error: "));
    }
}
