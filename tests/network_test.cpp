/*
 * Checks how query strings are split, how interfaces map to a reachability state, and how the
 * connectivity check reports its outcome. The connectivity tests fetch from small HTTP servers on
 * loopback, so outcomes and time-outs come from real sockets. Results come back through the main
 * dispatcher, which nothing drains here but the test thread itself, so a test must pump it before
 * it looks at an outcome. The current settings, network, clock, reporter and remembered net state
 * are shared by the whole process. The fixture therefore installs what it needs before each test
 * and detaches it afterwards.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "analytics/network_utils.h"
#include "base/log.h"
#include "files/settings.h"
#include "scene/dispatcher.h"
#include "sdk/network.h"
#include "sdk/services.h"

namespace td {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Keeps the map's own iteration order, so a comparison also checks the order of the keys:
// "b=1&a=2&b=3" must give b before a.
Pairs AsPairs(const QueryMap& m) { return Pairs(m.begin(), m.end()); }

// Both '&' and ';' separate parameters, and empty pieces vanish. A repeated key joins its values
// with a comma at the place of its first appearance, and an empty value still takes part: "a&a=1"
// is "" then "1", hence ",1".
TEST(QueryParameters, RulesTable) {
    struct Row {
        const char* url;
        Pairs expect;
    };
    const Row rows[] = {
        {"https://x.com/p?a=1&b=2;c=3", {{"a", "1"}, {"b", "2"}, {"c", "3"}}},
        {"https://x.com/?a=1&a=2", {{"a", "1,2"}}},
        {"https://x.com/?a=b=c", {{"a", "b=c"}}},
        {"https://x.com/?a==b", {{"a", "b"}}},
        {"https://x.com/?a", {{"a", ""}}},
        {"https://x.com/?a=", {{"a", ""}}},
        {"https://x.com/??a=1&&", {{"a", "1"}}},
        {"https://x.com/path", {}},
        {"https://x.com/?", {}},
        {"https://x.com/???", {}},
        {"https://x.com/?&;&", {}},
        {"https://x.com/?=&==&a=1", {{"a", "1"}}},                   // parameters of only "=" are skipped
        {"https://x.com/?b=1&a=2&b=3", {{"b", "1,3"}, {"a", "2"}}},  // order of first appearance
        {"https://x.com/?A=1&a=2", {{"A", "1"}, {"a", "2"}}},        // keys are case-sensitive
        {"https://x.com/?a&a=1", {{"a", ",1"}}},
        {"https://x.com/?a=1#frag?b=2", {{"a", "1"}}},                   // the fragment is not the query
        {"https://x.com/?q=%41%2B", {{"q", "%41%2B"}}},                  // escapes are not decoded
        {"https://x.com/?q=%zz&r=%4", {{"q", "%25zz"}, {"r", "%254"}}},  // stray '%' escaped
        {"https://x.com/?q=a b", {{"q", "a%20b"}}},
        {"https://x.com/?q=\xC3\xA9", {{"q", "%C3%A9"}}},
        {"fb123456://authorize/?utm_campaign=spring&source=x", {{"utm_campaign", "spring"}, {"source", "x"}}},
        {"mailto:someone@example.com?subject=hi", {{"subject", "hi"}}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.url);
        EXPECT_EQ(AsPairs(NetworkUtils::ParseQueryParameters(r.url)), r.expect);
    }
}

TEST(QueryParameters, NonAbsoluteOrHostileAddressesRaiseUrlError) {
    // The row with a NUL passes its length, 19, because construction from a plain literal would
    // stop at the NUL and leave a valid address. The last row exceeds the limit by the 17
    // characters of its prefix.
    const std::string rows[] = {
        "",
        "a=1",
        "?a=1",
        "/path?a=1",
        "//host/?a=1",
        "1http://x.com/?a=1",
        " https://x.com/?a=1",
        "https:///?a=1",
        "https://bad host/?a=1",
        std::string("https://x.com/?a=1\nb=2"),
        std::string("https://x.com/?a=\0b", 19),
        "https://x.com/?a=" + std::string(NetworkUtils::kMaxUrlLength, 'a'),
    };
    for (const auto& url : rows) {
        // Cut to 40 characters so that the oversized row does not flood the failure message.
        SCOPED_TRACE(url.substr(0, 40));
        EXPECT_THROW(NetworkUtils::ParseQueryParameters(url), UrlError);
    }
}

TEST(Reachability, InterfacesTable) {
    struct Row {
        const char* what;
        std::vector<InterfaceInfo> ifs;
        Reachability expect;
    };
    // The flags run in the order up, loopback, has an address, wireless. eth and wwan carry
    // identical flags, so only the interface name can tell a modem from a wired card.
    const InterfaceInfo lo{"lo", true, true, true, false};
    const InterfaceInfo wlan{"wlan0", true, false, true, true};
    const InterfaceInfo eth{"eth0", true, false, true, false};
    const InterfaceInfo wwan{"wwan0", true, false, true, false};
    const InterfaceInfo ethDown{"eth0", false, false, true, false};
    const InterfaceInfo ethNoAddr{"eth1", true, false, false, false};
    const Row rows[] = {
        {"nothing", {}, Reachability::NotReachable},
        {"loopback only", {lo}, Reachability::NotReachable},
        {"wireless", {lo, wlan}, Reachability::ViaLocalAreaNetwork},
        {"wired counts as local network", {lo, eth}, Reachability::ViaLocalAreaNetwork},
        {"modem", {lo, wwan}, Reachability::ViaCarrierDataNetwork},
        {"local network wins over modem", {wwan, eth}, Reachability::ViaLocalAreaNetwork},
        {"down or without address", {lo, ethDown, ethNoAddr}, Reachability::NotReachable},
    };
    for (const auto& r : rows) EXPECT_EQ(DesktopNetwork::Classify(r.ifs), r.expect) << r.what;
}

TEST(Reachability, ConnectivityAddressPolicy) {
    const std::pair<const char*, bool> rows[] = {
        {"https://www.example.com/", true},
        {"http://127.0.0.1:8080/", true},
        {"http://127.9.9.9/", true},
        {"http://[::1]:99/", true},
        {"http://example.com/", false},
        {"http://localhost/", false},  // a name may resolve anywhere
        {"http://127.0.0.1.example.com/", false},
        {"http://10.0.0.1/", false},
        {"ftp://127.0.0.1/", false},
        {"file:///etc/passwd", false},
        {"not a url", false},
    };
    for (auto [url, ok] : rows) {
        // Fresh for each row, so a reason left by an earlier refusal cannot satisfy the check
        // below.
        std::string why;
        EXPECT_EQ(DesktopNetwork::UrlAllowed(url, why), ok) << url << ": " << why;
        if (!ok) {
            EXPECT_FALSE(why.empty());
        }
    }
}

// A loopback listener: answers each request with `status`, or never accepts.
class LocalServer {
public:
    // With NeverAnswer the kernel still completes the TCP handshake from the listen backlog, so a
    // client connects and then waits for bytes that do not come. That exercises the time-out
    // rather than a refused connection.
    enum Mode { Answer, NeverAnswer };
    LocalServer(Mode mode, int status = 200, std::chrono::milliseconds delay = {})
        : mode_(mode), status_(status), delay_(delay) {
        // The port is left at 0, so the kernel picks a free one and getsockname reads it back.
        // Tests can then run side by side without agreeing on a port.
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 8);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        // Started last, once the socket is listening and the fields Serve reads are set.
        if (mode_ == Answer) thread_ = std::thread([this] { Serve(); });
    }
    // The thread is joined before the socket is closed, so Serve never polls a closed descriptor.
    // An idle server notices the flag within one 50 ms poll; a request in progress is finished
    // first.
    ~LocalServer() {
        stop_.store(true);
        if (thread_.joinable()) thread_.join();
        ::close(fd_);
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    int Served() const { return served_.load(); }

    // A port with nothing listening on it.
    static std::string ClosedUrl() {
        // Binding without listening makes the kernel name a free port; once the socket is closed,
        // a connection to that port is refused at once instead of timing out.
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        ::close(fd);
        return "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/";
    }

private:
    // Handles one connection at a time on the server's thread, so the delay of one answer also
    // holds up the next client.
    void Serve() {
        while (!stop_.load()) {
            pollfd p{fd_, POLLIN, 0};
            // Zero is a time-out and a negative result an error; both go back to look at the stop
            // flag.
            if (::poll(&p, 1, 50) <= 0) continue;
            int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            served_.fetch_add(1);  // before the answer, so a caller who has it sees the count
            std::string req;
            char buf[1024];
            // The blank line ends the request headers, which may arrive in several pieces. A peer
            // that closes early ends the loop too and is still sent an answer.
            while (req.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                req.append(buf, static_cast<std::size_t>(n));
            }
            std::this_thread::sleep_for(delay_);
            // Content-Length matches the two bytes of "ok". MSG_NOSIGNAL matters in the send
            // below: a client that has already given up would otherwise raise SIGPIPE and end the
            // whole test program.
            std::string resp =
                "HTTP/1.1 " + std::to_string(status_) + " X\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
            (void)!::send(c, resp.data(), resp.size(), MSG_NOSIGNAL);
            ::close(c);
        }
    }
    Mode mode_;
    int status_;
    std::chrono::milliseconds delay_;
    int fd_ = -1;
    int port_ = 0;
    // These two are shared between the test thread and the serving thread, hence atomic.
    std::atomic<bool> stop_{false};
    std::atomic<int> served_{0};
    std::thread thread_;
};

// Replaces only the reachability answer. The connectivity check is inherited, so requests still go
// out for real.
class FixedReachNetwork : public DesktopNetwork {
public:
    explicit FixedReachNetwork(Reachability r) : r_(r) {}
    Reachability GetReachability() override { return r_.load(); }
    // Public and atomic so that a test can change the answer after the network has been handed to
    // Services.
    std::atomic<Reachability> r_;
};

class Connectivity : public ::testing::Test {
protected:
    void SetUp() override {
        // A check an earlier test left running would log into this test's
        // capture; let every worker end first (without running their
        // continuations, which belong to tests that are gone).
        Services::WaitIdle(std::chrono::seconds(20), nullptr);
        // The check reads its address and time-out from the current settings, so this comes before
        // a test starts one. The time-out is in milliseconds, short enough that the silent server
        // costs little.
        Settings::SetCurrent(&settings);
        settings.SetInt(kNetCheckTimeoutKey, 300);
        NetworkUtils::ResetForTesting();
    }
    // The settings object belongs to the fixture, and the clock and reporter lambdas capture
    // locals of a test. The global pointers must let go of them before the next test runs.
    void TearDown() override {
        Settings::SetCurrent(nullptr);
        Services::SetNetwork(nullptr);
        Services::SetRealtimeClock(nullptr);
        NetworkUtils::SetNetstateReporter(nullptr);
        NetworkUtils::ResetForTesting();
    }
    // Bounded so a lost continuation fails the test instead of hanging it.
    static bool PumpUntil(const std::function<bool()>& done) {
        // At most 2000 rounds with a 5 ms sleep, so about ten seconds. The condition is tested
        // again after the drain to skip the sleep once the result is in.
        for (int i = 0; i < 2000 && !done(); ++i) {
            Dispatcher::Main().Drain(0);
            if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }
    std::optional<bool> Check(const std::string& url) {
        settings.SetString(kNetCheckUrlKey, url);
        // Stays empty until the continuation runs, which keeps "no outcome" apart from "failed".
        // An empty optional equals neither true nor false, so callers that compare the result also
        // catch a lost outcome.
        std::optional<bool> got;
        DesktopNetwork net;
        std::thread::id where;
        net.CheckConnectivity([&](bool ok) {
            got = ok;
            where = std::this_thread::get_id();
        });
        EXPECT_TRUE(PumpUntil([&] { return got.has_value(); })) << url;
        // If the continuation never ran, the id is still the default one, which matches no running
        // thread.
        EXPECT_EQ(where, std::this_thread::get_id()) << "the outcome belongs to the main thread";
        return got;
    }
    Settings settings;
};

TEST_F(Connectivity, OutcomesAgainstLoopbackServers) {
    LocalServer ok(LocalServer::Answer, 200);
    LocalServer missing(LocalServer::Answer, 404);
    LocalServer silent(LocalServer::NeverAnswer);
    EXPECT_EQ(Check(ok.Url()), true);
    EXPECT_EQ(Check(missing.Url()), false) << "an HTTP error is a failure";
    EXPECT_EQ(Check(LocalServer::ClosedUrl()), false);
    EXPECT_EQ(Check(silent.Url()), false) << "must give up after the time-out";
}

// StartCheck's result is used up by the first CheckConnectivity, whether the request is still
// running or already over; the next ask must fetch again.
TEST_F(Connectivity, TheCheckStartedAtLaunchAnswersTheFirstAskOnly) {
    LocalServer ok(LocalServer::Answer, 200);
    settings.SetString(kNetCheckUrlKey, ok.Url());
    for (bool askWhenDone : {false, true}) {
        SCOPED_TRACE(askWhenDone ? "asked after it finished" : "asked while under way");
        DesktopNetwork net;
        // The server outlives both passes, so counts are relative: the first pass goes from 0 to 1
        // to 2, the second from 2 to 3 to 4.
        const int before = ok.Served();
        net.StartCheck();
        net.StartCheck();  // one request however often
        if (askWhenDone) {
            // Waits on the work count rather than on an outcome, since nobody has asked for one
            // yet.
            EXPECT_TRUE(PumpUntil([] { return Services::WorkInFlight() == 0; }));
        }
        std::optional<bool> first, second;
        net.CheckConnectivity([&](bool v) { first = v; });
        ASSERT_TRUE(PumpUntil([&] { return first.has_value(); }));
        EXPECT_EQ(first, true);
        EXPECT_EQ(ok.Served(), before + 1);
        net.CheckConnectivity([&](bool v) { second = v; });  // later asks make their own request
        ASSERT_TRUE(PumpUntil([&] { return second.has_value(); }));
        EXPECT_EQ(ok.Served(), before + 2);
    }
}

TEST(WorkInFlight, ExitWaitRunsLateContinuationsAndGivesUpOnAStuckWorker) {
    std::atomic<bool> release{false};
    bool ran = false;
    // Counted before the thread exists; counted inside it, the wait could find nothing in flight
    // and return early.
    Services::BeginWork();
    std::thread slow([&] {
        while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Queued before EndWork, so by the time the count drops to zero the continuation is
        // already there for the wait to run.
        Dispatcher::Main().Enqueue([&] { ran = true; });
        Services::EndWork();
    });
    // Tells WaitIdle whether anything ran.
    auto pump = [] { return Dispatcher::Main().Drain(0) > 0; };
    EXPECT_FALSE(Services::WaitIdle(std::chrono::milliseconds(30), pump)) << "a worker still in flight";
    release.store(true);
    EXPECT_TRUE(Services::WaitIdle(std::chrono::seconds(20), pump));
    EXPECT_TRUE(ran) << "its continuation ran inside the wait";
    slow.join();
}

// A helper hands its code over before it is gone and is reaped later, off
// the thread that waited: none may be left behind as a zombie.
TEST_F(Connectivity, HelpersThatAnswerBeforeTheyEndAreAllReaped) {
    // Fetch returns its result directly to the caller, so no pumping is needed.
    for (int i = 0; i < 8; ++i) EXPECT_FALSE(DesktopNetwork::Fetch(LocalServer::ClosedUrl(), 300));
    auto childLeft = [] {
        siginfo_t info{};
        // WNOWAIT leaves an ended child waitable, so this probe does not do the reaping it is
        // meant to observe. With WNOHANG the call also returns 0 while children are merely
        // running, so only having no child at all counts as done.
        return waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0;  // ECHILD: none, ended or not
    };
    bool left = childLeft();
    // Reaping happens on another thread, so it gets up to about two seconds.
    for (int i = 0; i < 400 && left; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        left = childLeft();
    }
    EXPECT_FALSE(left) << "a helper was never reaped";
}

TEST_F(Connectivity, RefusedAddressFailsWithOneLineAndNoRequest) {
    // Must exist before the check starts, or the refusal would be logged unseen.
    LogCapture cap;
    EXPECT_EQ(Check("http://example.invalid/"), false);
    // Only this check's lines: one a test before left running may still end
    // now and log its own address.
    std::vector<std::string> mine;
    for (const auto& l : cap.Lines())
        if (l.find("example.invalid") != std::string::npos) mine.push_back(l);
    EXPECT_EQ(mine.size(), 1u);
    EXPECT_TRUE(cap.Contains("refusing"));
}

TEST_F(Connectivity, ReportedStateAndTheRealSecondsTheCheckTook) {
    const auto answerAfter = std::chrono::milliseconds(150);  // within the fixture's time-out
    LocalServer ok(LocalServer::Answer, 200, answerAfter);
    struct Row {
        std::string url;
        Reachability reach;
        const char* expect;
        double atLeast;  // seconds
    };
    // A successful check is named after the kind of network. A failed one is "neterror", unless
    // the network itself says it is not reachable. The successful rows must also report at least
    // the server's 150 ms delay.
    const Row rows[] = {
        {ok.Url(), Reachability::ViaLocalAreaNetwork, "wifi", 0.15},
        {ok.Url(), Reachability::ViaCarrierDataNetwork, "cellular", 0.15},
        {LocalServer::ClosedUrl(), Reachability::ViaLocalAreaNetwork, "neterror", 0},
        {LocalServer::ClosedUrl(), Reachability::ViaCarrierDataNetwork, "neterror", 0},
        {LocalServer::ClosedUrl(), Reachability::NotReachable, "notReachable", 0},
        {LocalServer::ClosedUrl(), Reachability::Unknown, "neterror", 0},
    };
    // The game clock (virtual when headless) says nothing about how long a
    // request took; here it even runs backwards, and far from zero.
    double now = 0;
    Services::SetRealtimeClock([&] { return now; });
    for (const auto& r : rows) {
        SCOPED_TRACE(r.expect);
        // Without this the state remembered from the previous row would carry over.
        NetworkUtils::ResetForTesting();
        settings.SetString(kNetCheckUrlKey, r.url);
        auto net = std::make_shared<FixedReachNetwork>(r.reach);
        Services::SetNetwork(net);
        std::optional<std::pair<std::string, double>> reported;
        NetworkUtils::SetNetstateReporter([&](const std::string& s, double d) { reported.emplace(s, d); });

        // A duration taken from this clock would be 2.0 - 10000000.1, about minus ten million
        // seconds, and would fail the lower bound below.
        now = 1e7 + 0.1;
        NetworkUtils::ReportNetState();
        now = 2.0;
        ASSERT_TRUE(PumpUntil([&] { return reported.has_value(); }));
        EXPECT_EQ(reported->first, r.expect);
        EXPECT_GE(reported->second, r.atLeast);
        EXPECT_LT(reported->second, 10.0);
        // The remembered state outlives later reachability changes.
        net->r_.store(Reachability::NotReachable);
        EXPECT_EQ(NetworkUtils::GetNetstate(), r.expect);
    }
}

// With nothing remembered, both getters follow the installed network from row to row. The reset in
// SetUp is what guarantees that start. The names are compared exactly, "unknow" included.
TEST_F(Connectivity, BeforeAnyCheckTheLiveStateIsReported) {
    const std::pair<Reachability, const char*> rows[] = {
        {Reachability::NotReachable, "notReachable"},
        {Reachability::ViaCarrierDataNetwork, "cellular"},
        {Reachability::ViaLocalAreaNetwork, "wifi"},
        {Reachability::Unknown, "unknow"},
    };
    for (auto [reach, name] : rows) {
        Services::SetNetwork(std::make_shared<FixedReachNetwork>(reach));
        EXPECT_EQ(NetworkUtils::NetState(), name);
        EXPECT_EQ(NetworkUtils::GetNetstate(), name);
    }
}

// Covers a result that queues another: the pump has to be called again after the count reaches
// zero, because the inner step is only queued while the outer one runs.
TEST(ExitWait, ReturnsOnlyAfterWorkInFlightEndedAndItsQueuedResultsRan) {
    // A worker still busy when the wait starts; its result reaches the main
    // thread through the dispatcher just before it ends.
    std::atomic<bool> go{false};
    bool resultRan = false;
    Services::BeginWork();
    std::thread worker([&] {
        while (!go.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Keeps the worker busy after the wait has most likely begun, so the wait cannot succeed
        // just by finding an idle program.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        Dispatcher::Main().Enqueue([&] {
            // A result that queues one more step, as a held-event flush does.
            Dispatcher::Main().Enqueue([&] { resultRan = true; });
        });
        Services::EndWork();
    });
    go.store(true);
    const bool idle = Services::WaitIdle(std::chrono::seconds(5), [] { return Dispatcher::Main().Drain(0) > 0; });
    worker.join();
    EXPECT_TRUE(idle);
    EXPECT_TRUE(resultRan);
    EXPECT_EQ(Services::WorkInFlight(), 0);
}

}  // namespace
}  // namespace td
