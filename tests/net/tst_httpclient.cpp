#include "net/asyncsocket.h"
#include "net/httpclient.h"
#include "net/httperror.h"
#include "net/neterror.h"
#include "scriptedserver.h"

#include <QBuffer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <csignal>
#include <functional>
#include <utility>

namespace {

// A caller that waits for the client inside one of its events, pumping the event loop: the program itself never
// does, but the client must stay sound under one.
void WaitUntilReady(THttpClient& client) {
    while (client.State() != THttpState::Ready)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

const QByteArray Endpoint = "/cgi-bin/klabos/mix.fcgi";

// Writes down every event of one client in the order they fire, with what they carry.
struct TRecorder {
    QStringList Events;
    QByteArray Body;
    QList<int> SentChunks;
    int Done = 0;
    THttpRequest DoneKind = THttpRequest::Get;
    quint16 DoneError = 0xFFFF;
    QList<quint16> Errors;

    explicit TRecorder(THttpClient& client, QObject* context) {
        QObject::connect(&client, &THttpClient::OnSessionConnected, context, [this] { Events << "Connected"; });
        QObject::connect(&client, &THttpClient::OnSendData, context,
                         [this](const char*, int length) { SentChunks << length; });
        QObject::connect(&client, &THttpClient::OnDocBegin, context, [this] { Events << "DocBegin"; });
        QObject::connect(&client, &THttpClient::OnDocData, context, [this](const char* data, int length) {
            Events << QStringLiteral("DocData");
            Body.append(data, length);
        });
        QObject::connect(&client, &THttpClient::OnDocEnd, context, [this] { Events << "DocEnd"; });
        QObject::connect(&client, &THttpClient::OnStateChange, context, [this, &client] {
            if (client.State() == THttpState::Ready)
                Events << "Ready";
        });
        QObject::connect(&client, &THttpClient::OnRequestDone, context, [this](THttpRequest kind, quint16 error) {
            Events << QStringLiteral("RequestDone");
            ++Done;
            DoneKind = kind;
            DoneError = error;
            Errors << error;
        });
    }

    // The events with repeated DocData entries folded into one, so split replies compare equal.
    QStringList Folded() const {
        QStringList folded;
        for (const QString& event : Events) {
            if (folded.isEmpty() || folded.last() != event || event != QLatin1String("DocData"))
                folded << event;
        }
        return folded;
    }

    bool WaitDone(int count = 1) {
        return QTest::qWaitFor([this, count] { return Done >= count; }, 10000);
    }
};

QByteArray RequestHeader(const QByteArray& request) {
    return request.left(request.indexOf("\r\n\r\n") + 4);
}

QByteArray RequestBody(const QByteArray& request) {
    return request.mid(request.indexOf("\r\n\r\n") + 4);
}

// The whole request a fresh client sends for a body of this length to the test server.
QByteArray ExpectedPost(const QByteArray& body) {
    return "POST /cgi-bin/klabos/mix.fcgi HTTP/1.0\r\n"
           "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n"
           "Content-Type: application/x-www-form-urlencoded\r\n"
           "User-Agent: Mozilla/3.0 (compatible)\r\n"
           "Host: 127.0.0.1\r\n"
           "Content-Length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// Calls handler whenever the client fires the event of that name, whatever the event carries.
void OnEvent(THttpClient& client, const QString& event, QObject* context, const std::function<void()>& handler) {
    const auto plain = [&](void (THttpClient::*signal)()) { QObject::connect(&client, signal, context, handler); };
    if (event == QLatin1String("OnSessionConnected"))
        plain(&THttpClient::OnSessionConnected);
    else if (event == QLatin1String("OnRequestHeaderBegin"))
        plain(&THttpClient::OnRequestHeaderBegin);
    else if (event == QLatin1String("OnRequestHeaderEnd"))
        plain(&THttpClient::OnRequestHeaderEnd);
    else if (event == QLatin1String("OnCommand"))
        QObject::connect(&client, &THttpClient::OnCommand, context, [handler](const QByteArray&) { handler(); });
    else if (event == QLatin1String("OnSendBegin"))
        plain(&THttpClient::OnSendBegin);
    else if (event == QLatin1String("OnSendData"))
        QObject::connect(&client, &THttpClient::OnSendData, context, [handler](const char*, int) { handler(); });
    else if (event == QLatin1String("OnHeaderBegin"))
        plain(&THttpClient::OnHeaderBegin);
    else if (event == QLatin1String("OnHeaderData"))
        plain(&THttpClient::OnHeaderData);
    else if (event == QLatin1String("OnHeaderEnd"))
        plain(&THttpClient::OnHeaderEnd);
    else if (event == QLatin1String("OnDocBegin"))
        plain(&THttpClient::OnDocBegin);
    else if (event == QLatin1String("OnDocData"))
        QObject::connect(&client, &THttpClient::OnDocData, context, [handler](const char*, int) { handler(); });
    else
        qFatal("no such event: %s", qPrintable(event));
}

quint16 UnusedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

} // namespace

class TestHttpClient : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();

    void misuseIsRaised_data();
    void misuseIsRaised();
    void requestHeaderLines_data();
    void requestHeaderLines();
    void bodyGoesOutInChunks_data();
    void bodyGoesOutInChunks();
    void replyEvents_data();
    void replyEvents();
    void replySplitAtEveryByte();
    void hostileReplies_data();
    void hostileReplies();
    void connectionFailures_data();
    void connectionFailures();
    void abortInEveryState_data();
    void abortInEveryState();
    void relocation_data();
    void relocation();
    void forgedLinesAreRefused_data();
    void forgedLinesAreRefused();
    void silentServerTimesOut();
    void restartFromInsideAHandler_data();
    void restartFromInsideAHandler();
    void failedRequestHasNoDocEnd_data();
    void failedRequestHasNoDocEnd();
    void restartInsideAnEventTouchesOnlyTheNewRequest_data();
    void restartInsideAnEventTouchesOnlyTheNewRequest();
    void requestStartedDuringAnAbortIsLeftAlone();
    void waitInsideAnEventLetsTheRequestEnd_data();
    void waitInsideAnEventLetsTheRequestEnd();
    void lineTooLongReportDoesNotHoldTheClient();
    void tricklingServerMeetsTheDeadline();
    void socketLeavesUnreadBytesWithTheSender();
    void socketWritesWhatTheKernelTakes_data();
    void socketWritesWhatTheKernelTakes();
    void errorStatusReachesTheCaller_data();
    void errorStatusReachesTheCaller();

private:
    THttpClient* Client = nullptr;
    QBuffer* Body = nullptr;
    QStringList Reported;

    void SetBody(const QByteArray& bytes) {
        delete Body;
        Body = new QBuffer(Client);
        Body->setData(bytes);
        Body->open(QIODevice::ReadOnly);
        Client->PostBody = Body;
    }
};

void TestHttpClient::init() {
    delete Client;
    Client = new THttpClient(this);
    Body = nullptr;
    Reported.clear();
    THttpClient::ErrorReport = [this](const QString& text) { Reported << text; };
}

void TestHttpClient::misuseIsRaised_data() {
    QTest::addColumn<bool>("startFirst");
    QTest::addColumn<bool>("withBody");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("second start while busy") << true << true << 1 << "HTTP component is busy";
    QTest::newRow("post without body") << false << false << 2 << "HTTP component has nothing to post";
}

void TestHttpClient::misuseIsRaised() {
    QFETCH(bool, startFirst);
    QFETCH(bool, withBody);
    QFETCH(int, code);
    QFETCH(QString, message);
    TScriptedServer server;
    server.Replies = {TScriptedServer::Reply("HTTP/1.0 200 OK\r\n\r\nok")};
    TRecorder recorder(*Client, this);
    Client->URL = QString::fromLatin1(server.Url());
    if (withBody)
        SetBody("a=1");
    if (startFirst)
        Client->StartPost();
    const THttpState before = Client->State();
    try {
        Client->StartPost();
        QFAIL("no exception");
    } catch (const EHttpError& error) {
        QCOMPARE(error.Code, code);
        QCOMPARE(error.Message, message);
    }
    QCOMPARE(Client->State(), before);
    if (startFirst) {
        // The running request goes on untouched.
        QVERIFY(recorder.WaitDone());
        QCOMPARE(recorder.DoneError, quint16(0));
        QCOMPARE(recorder.Body, QByteArray("ok"));
    }
}

void TestHttpClient::requestHeaderLines_data() {
    QTest::addColumn<bool>("viaProxy");
    QTest::addColumn<QString>("proxyUser");
    QTest::addColumn<QByteArray>("expected"); // %PORT% stands for the server's port

    const QByteArray common = "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n"
                              "Content-Type: application/x-www-form-urlencoded\r\n"
                              "User-Agent: Mozilla/3.0 (compatible)\r\n";
    QTest::newRow("direct post, proxy user ignored")
        << false << "franta"
        << QByteArray("POST /cgi-bin/klabos/mix.fcgi HTTP/1.0\r\n" + common +
                      "Host: 127.0.0.1\r\nContent-Length: 9\r\n\r\n");
    QTest::newRow("proxied post with credentials")
        << true << "franta"
        << QByteArray("POST http://chat.example:%PORT%/cgi-bin/klabos/mix.fcgi HTTP/1.0\r\n" + common +
                      "Host: chat.example\r\nContent-Length: 9\r\n"
                      "Proxy-Authorization: Basic ZnJhbnRhOnRham7DqQ==\r\n\r\n");
    QTest::newRow("proxied post without credentials")
        << true << ""
        << QByteArray("POST http://chat.example:%PORT%/cgi-bin/klabos/mix.fcgi HTTP/1.0\r\n" + common +
                      "Host: chat.example\r\nContent-Length: 9\r\n\r\n");
}

void TestHttpClient::requestHeaderLines() {
    QFETCH(bool, viaProxy);
    QFETCH(QString, proxyUser);
    QFETCH(QByteArray, expected);
    TScriptedServer server;
    server.Replies = {TScriptedServer::Reply("HTTP/1.0 200 OK\r\n\r\n")};
    TRecorder recorder(*Client, this);
    const QByteArray port = QByteArray::number(server.Port());
    if (viaProxy) {
        // A bare host name: it goes through the name service, and the port comes from ProxyPort.
        Client->URL = QStringLiteral("http://chat.example:%1/cgi-bin/klabos/mix.fcgi").arg(server.Port());
        Client->Proxy = QStringLiteral("localhost");
        Client->ProxyPort = QString::number(server.Port());
    } else {
        Client->URL = QString::fromLatin1(server.Url());
    }
    Client->ProxyUsername = proxyUser;
    Client->ProxyPassword = QStringLiteral("tajné"); // the password goes out in the service's code page
    SetBody("nick=abc1");
    Client->StartPost();
    QVERIFY(recorder.WaitDone());
    QCOMPARE(recorder.DoneError, quint16(0));
    QCOMPARE(server.Received.size(), 1);
    expected.replace("%PORT%", port);
    expected.replace("ZnJhbnRhOnRham7DqQ==", QByteArray("franta:taj"
                                                        "n\xe9")
                                                 .toBase64());
    QCOMPARE(RequestHeader(server.Received.first()), expected);
    QCOMPARE(RequestBody(server.Received.first()), QByteArray("nick=abc1"));
}

void TestHttpClient::bodyGoesOutInChunks_data() {
    QTest::addColumn<bool>("post");
    QTest::addColumn<int>("size");
    QTest::addColumn<QList<int>>("chunks");
    QTest::newRow("small body, one chunk") << true << 20 << QList<int>{20};
    QTest::newRow("exactly one chunk") << true << 8193 << QList<int>{8193};
    QTest::newRow("large body in chunks of 8193") << true << 8193 * 3 + 7 << QList<int>{8193, 8193, 8193, 7};
    QTest::newRow("a get leaves a body it was given alone") << false << 8193 * 2 << QList<int>{};
}

void TestHttpClient::bodyGoesOutInChunks() {
    QFETCH(bool, post);
    QFETCH(int, size);
    QFETCH(QList<int>, chunks);
    TScriptedServer server;
    server.Replies = {TScriptedServer::Reply("HTTP/1.0 200 OK\r\n\r\n")};
    TRecorder recorder(*Client, this);
    QByteArray body(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        body[i] = char('a' + i % 26);
    Client->URL = QString::fromLatin1(server.Url());
    SetBody(body);
    post ? Client->StartPost() : Client->StartGet();
    QVERIFY(recorder.WaitDone());
    QCOMPARE(recorder.SentChunks, chunks);
    const QByteArray& request = server.Received.first();
    if (!post) {
        QTest::qWait(20);
        QCOMPARE(server.Received.first(), RequestHeader(request));
        QVERIFY(!request.contains("Content-Length"));
        return;
    }
    QCOMPARE(Client->SentCount(), qint64(size));
    QVERIFY(RequestHeader(request).contains("\r\nContent-Length: " + QByteArray::number(size) + "\r\n"));
    QCOMPARE(RequestBody(request), body);
}

void TestHttpClient::replyEvents_data() {
    QTest::addColumn<QList<QByteArray>>("parts");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("contentType");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("normal reply")
        << QList<QByteArray>{"HTTP/1.1 200 OK\r\nContent-Type: Text/HTML\r\n\r\nzprava poslana"}
        << QStringList{"Connected", "DocBegin", "DocData", "DocEnd", "Ready", "RequestDone"} << 200 << "text/html"
        << QByteArray("zprava poslana");
    QTest::newRow("empty body") << QList<QByteArray>{"HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n"}
                                << QStringList{"Connected", "Ready", "RequestDone"} << 200 << "" << QByteArray();
    QTest::newRow("error status closes after the status line")
        << QList<QByteArray>{"HTTP/1.1 500 Internal Server Error\r\n", "Content-Type: text/html\r\n\r\n",
                             "<p>broken</p>"}
        << QStringList{"Connected", "Ready", "RequestDone"} << 500 << "" << QByteArray();
    QTest::newRow("headerless reply keeps its line ends")
        << QList<QByteArray>{"<html>\r\n<body>", "ok</body>\r\n</html>"}
        << QStringList{"Connected", "DocBegin", "DocData", "DocEnd", "Ready", "RequestDone"} << 0 << "text/html"
        << QByteArray("<html>\r\n<body>ok</body>\r\n</html>");
    QTest::newRow("body with line ends passes raw")
        << QList<QByteArray>{"HTTP/1.0 200 OK\r\n\r\nline1\r\n", "\r\nline3\n"}
        << QStringList{"Connected", "DocBegin", "DocData", "DocEnd", "Ready", "RequestDone"} << 200 << ""
        << QByteArray("line1\r\n\r\nline3\n");
}

void TestHttpClient::replyEvents() {
    QFETCH(QList<QByteArray>, parts);
    QFETCH(QStringList, events);
    QFETCH(int, status);
    QFETCH(QString, contentType);
    QFETCH(QByteArray, body);
    TScriptedServer server;
    server.Replies = {{parts, true}};
    TRecorder recorder(*Client, this);
    Client->URL = QString::fromLatin1(server.Url());
    SetBody("akce=lidi");
    Client->StartPost();
    QVERIFY(recorder.WaitDone());
    QTest::qWait(50); // nothing may follow OnRequestDone
    QCOMPARE(recorder.Folded(), events);
    QCOMPARE(recorder.Done, 1);
    QCOMPARE(recorder.DoneKind, THttpRequest::Post);
    QCOMPARE(recorder.DoneError, quint16(0));
    QCOMPARE(Client->StatusCode(), status);
    QCOMPARE(Client->ContentType(), contentType);
    QCOMPARE(recorder.Body, body);
    QCOMPARE(Client->ReceivedCount(), qint64(body.size()));
}

void TestHttpClient::replySplitAtEveryByte() {
    const QByteArray reply = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nX-Note: a\r\n\r\nnick\tmistnost\r\n";
    TScriptedServer server;
    TRecorder recorder(*Client, this);
    Client->URL = QString::fromLatin1(server.Url());
    for (int split = 1; split < reply.size(); ++split) {
        server.Replies = {{{reply.left(split), reply.mid(split)}, true}};
        server.Received.clear();
        recorder.Events.clear();
        recorder.Body.clear();
        recorder.Done = 0;
        SetBody("x=1");
        Client->StartPost();
        QVERIFY(recorder.WaitDone());
        QCOMPARE(recorder.DoneError, quint16(0));
        QCOMPARE(recorder.Body, QByteArray("nick\tmistnost\r\n"));
        QCOMPARE(recorder.Folded(),
                 QStringList({"Connected", "DocBegin", "DocData", "DocEnd", "Ready", "RequestDone"}));
        QCOMPARE(Client->ReceivedHeader(), QStringList({"HTTP/1.1 200 OK", "Content-Type: text/plain", "X-Note: a"}));
    }
}

void TestHttpClient::hostileReplies_data() {
    QTest::addColumn<QList<QByteArray>>("parts");
    QTest::addColumn<quint16>("error");
    QTest::addColumn<int>("reports");

    const QByteArray longLine(8192, 'x');
    QTest::newRow("8192 bytes without line feed, then more")
        << QList<QByteArray>{"HTTP/1.0 200 OK\r\n" + longLine, "y\r\n\r\n"} << NetError::LineTooLong << 1;
    QTest::newRow("longest line that fits")
        << QList<QByteArray>{"HTTP/1.0 200 OK\r\nX: " + QByteArray(8192 - 5, 'x') + "\r\n", "\r\nbody"} << quint16(0)
        << 0;
    QByteArray manyLines = "HTTP/1.0 200 OK\r\n";
    for (int i = 0; i < 100; ++i)
        manyLines += "X-Line: " + QByteArray::number(i) + "\r\n";
    QTest::newRow("more than 100 header lines")
        << QList<QByteArray>{manyLines, "\r\nbody"} << NetError::HeaderTooLarge << 0;
    QByteArray bigHeader = "HTTP/1.0 200 OK\r\n";
    for (int i = 0; i < 9; ++i)
        bigHeader += "X-Big: " + QByteArray(8000, 'b') + "\r\n";
    QTest::newRow("header over 64 KiB") << QList<QByteArray>{bigHeader, "\r\nbody"} << NetError::HeaderTooLarge << 0;
}

void TestHttpClient::hostileReplies() {
    QFETCH(QList<QByteArray>, parts);
    QFETCH(quint16, error);
    QFETCH(int, reports);
    TScriptedServer server;
    server.Replies = {{parts, error == 0}}; // a hostile server keeps the connection open
    TRecorder recorder(*Client, this);
    Client->URL = QString::fromLatin1(server.Url());
    Client->IdleTimeoutMs = 3000;
    SetBody("x=1");
    Client->StartPost();
    QVERIFY(recorder.WaitDone());
    QCOMPARE(recorder.DoneError, error);
    QCOMPARE(recorder.Done, 1);
    QCOMPARE(Reported.size(), reports);
    if (error != 0)
        QVERIFY(!recorder.Events.contains(QStringLiteral("DocEnd")));
}

void TestHttpClient::connectionFailures_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<quint16>("error");
    QTest::addColumn<QString>("reason");
    QTest::newRow("unresolvable host") << "http://no-such-host.invalid/cgi-bin/klabos/mix.fcgi"
                                       << NetError::HostNotFound << "can't resolve hostname to IP address";
    QTest::newRow("refused connection") << QStringLiteral("http://127.0.0.1:%1/").arg(UnusedPort()) << NetError::Refused
                                        << "(Error #10061)";
    QTest::newRow("empty host") << "http:///cgi-bin/klabos/mix.fcgi" << NetError::HostNotFound
                                << "DNS lookup: invalid host name.";
    QTest::newRow("port out of range") << "http://127.0.0.1:70000/" << NetError::OtherFailure << "invalid port";
}

void TestHttpClient::connectionFailures() {
    QFETCH(QString, url);
    QFETCH(quint16, error);
    QFETCH(QString, reason);
    TRecorder recorder(*Client, this);
    Client->URL = url;
    SetBody("x=1");
    Client->StartPost();
    QVERIFY(recorder.WaitDone());
    QCOMPARE(recorder.DoneError, error);
    QCOMPARE(Client->StatusCode(), 404);
    QVERIFY2(Client->ReasonPhrase().contains(reason), qPrintable(Client->ReasonPhrase()));
    QCOMPARE(recorder.Events, QStringList({"Ready", "RequestDone"}));
}

void TestHttpClient::abortInEveryState_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<THttpState>("abortIn");
    QTest::addColumn<bool>("docEnd");
    QTest::newRow("during name lookup") << "localhost" << THttpState::DnsLookup << false;
    QTest::newRow("during connect") << "127.0.0.1" << THttpState::DnsLookupDone << false;
    QTest::newRow("waiting for the header") << "127.0.0.1" << THttpState::WaitingHeader << false;
    // A document cut short is no document.
    QTest::newRow("during the body") << "127.0.0.1" << THttpState::WaitingBody << false;
}

void TestHttpClient::abortInEveryState() {
    QFETCH(QString, host);
    QFETCH(THttpState, abortIn);
    QFETCH(bool, docEnd);
    TScriptedServer server;
    // The body never ends: only the abort can end this request.
    server.Replies = {
        {{abortIn == THttpState::WaitingBody ? QByteArray("HTTP/1.0 200 OK\r\n\r\npart") : QByteArray()}, false}};
    TRecorder recorder(*Client, this);
    Client->URL = QStringLiteral("http://%1:%2/").arg(host).arg(server.Port());
    SetBody("x=1");
    Client->StartPost();
    if (abortIn == THttpState::WaitingHeader)
        QVERIFY(QTest::qWaitFor([this, &server] {
            return Client->State() == THttpState::WaitingHeader && !server.Received.isEmpty() &&
                   server.Received.first().endsWith("x=1");
        }));
    if (abortIn == THttpState::WaitingBody)
        QVERIFY(QTest::qWaitFor([&recorder] { return !recorder.Body.isEmpty(); }));
    QCOMPARE(Client->State(), abortIn);
    Client->AbortRequest();
    QCOMPARE(Client->State(), THttpState::Ready);
    QVERIFY(recorder.WaitDone());
    QTest::qWait(50);
    QCOMPARE(recorder.Done, 1);
    QCOMPARE(recorder.DoneError, NetError::Aborted);
    QCOMPARE(Client->StatusCode(), 404);
    QCOMPARE(Client->ReasonPhrase(), QStringLiteral("Connection aborted on request"));
    QCOMPARE(recorder.Events.contains(QStringLiteral("DocEnd")), docEnd);
    QVERIFY(!recorder.Events.contains(QStringLiteral("Connected")) || abortIn >= THttpState::WaitingHeader ||
            abortIn == THttpState::Connected);
}

void TestHttpClient::relocation_data() {
    QTest::addColumn<bool>("post");
    QTest::addColumn<QString>("target"); // %OTHER% is a second server's port
    QTest::addColumn<quint16>("error");
    QTest::addColumn<int>("firstConnections");
    QTest::addColumn<int>("otherConnections");
    QTest::newRow("post to a path on the same server") << true << "/jinam" << quint16(0) << 2 << 0;
    QTest::newRow("post to another port is refused")
        << true << "http://127.0.0.1:%OTHER%/jinam" << NetError::RelocationRefused << 1 << 0;
    QTest::newRow("get to another port is followed")
        << false << "http://127.0.0.1:%OTHER%/jinam" << quint16(0) << 1 << 1;
    QTest::newRow("post to another host is refused")
        << true << "http://localhost:%FIRST%/jinam" << NetError::RelocationRefused << 1 << 0;
    QTest::newRow("endless loop stops after 20") << true << "/kolem" << NetError::TooManyRelocations << 21 << 0;
    QTest::newRow("another scheme is refused")
        << false << "https://127.0.0.1/" << NetError::RelocationRefused << 1 << 0;
}

void TestHttpClient::relocation() {
    QFETCH(bool, post);
    QFETCH(QString, target);
    QFETCH(quint16, error);
    QFETCH(int, firstConnections);
    QFETCH(int, otherConnections);
    TScriptedServer first;
    TScriptedServer other;
    target.replace(QLatin1String("%OTHER%"), QString::number(other.Port()));
    target.replace(QLatin1String("%FIRST%"), QString::number(first.Port()));
    const QByteArray moved = "HTTP/1.0 302 Found\r\nLocation: " + target.toLatin1() + "\r\n\r\n";
    const QByteArray done = "HTTP/1.0 200 OK\r\n\r\nhotovo";
    first.Replies = {TScriptedServer::Reply(moved)};
    if (!target.contains(QLatin1String("kolem")))
        first.Replies.append(TScriptedServer::Reply(done));
    other.Replies = {TScriptedServer::Reply(done)};
    TRecorder recorder(*Client, this);
    QSignalSpy relocations(Client, &THttpClient::OnLocationChange);
    Client->URL = QString::fromLatin1(first.Url());
    if (post) {
        SetBody("akce=get");
        Client->StartPost();
    } else {
        Client->StartGet();
    }
    QVERIFY(recorder.WaitDone());
    QCOMPARE(recorder.DoneError, error);
    QCOMPARE(first.Received.size(), firstConnections);
    QCOMPARE(other.Received.size(), otherConnections);
    QCOMPARE(relocations.size(), firstConnections + otherConnections - 1);
    if (error == 0) {
        QCOMPARE(recorder.Body, QByteArray("hotovo"));
        const QByteArray& last = otherConnections ? other.Received.last() : first.Received.last();
        QVERIFY(last.contains(" /jinam HTTP/1.0\r\n"));
        if (post)
            QCOMPARE(RequestBody(last), QByteArray("akce=get")); // the body goes out whole again
    } else {
        QVERIFY(!Client->ReasonPhrase().isEmpty());
    }
}

void TestHttpClient::forgedLinesAreRefused_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("proxy");
    QTest::addColumn<QString>("agent");
    QTest::newRow("line feed in the url path") << "http://127.0.0.1:%PORT%/a\r\nX-Evil: 1"
                                               << ""
                                               << "Mozilla/3.0";
    QTest::newRow("line break in the proxy name") << "http://chat.example/"
                                                  << "127.0.0.1\r\nX: 1"
                                                  << "Mozilla/3.0";
    QTest::newRow("NUL in a header value") << "http://127.0.0.1:%PORT%/"
                                           << "" << QStringLiteral("Moz") + QChar(0);
}

void TestHttpClient::forgedLinesAreRefused() {
    QFETCH(QString, url);
    QFETCH(QString, proxy);
    QFETCH(QString, agent);
    TScriptedServer server;
    server.Replies = {TScriptedServer::Reply("HTTP/1.0 200 OK\r\n\r\nok")};
    TRecorder recorder(*Client, this);
    Client->URL = url.replace(QLatin1String("%PORT%"), QString::number(server.Port()));
    Client->Proxy = proxy;
    Client->Agent = agent;
    SetBody("x=1");
    Client->StartPost();
    QVERIFY(recorder.WaitDone());
    QCOMPARE(recorder.DoneError, NetError::UnsafeRequest);
    QVERIFY(Client->ReasonPhrase().contains(QLatin1String("line break")));
    QTest::qWait(20);
    QVERIFY(server.Received.isEmpty());
}

void TestHttpClient::silentServerTimesOut() {
    TScriptedServer server;
    server.Replies = {{{"HTTP/1.0 200 OK\r\n\r\nzacatek"}, false}}; // then nothing, and the connection stays open
    TRecorder recorder(*Client, this);
    Client->URL = QString::fromLatin1(server.Url());
    Client->IdleTimeoutMs = 300;
    SetBody("x=1");
    Client->StartPost();
    QVERIFY(recorder.WaitDone());
    QCOMPARE(recorder.DoneError, NetError::TimedOut);
    QCOMPARE(recorder.Body, QByteArray("zacatek"));
    QCOMPARE(recorder.Folded(), QStringList({"Connected", "DocBegin", "DocData", "Ready", "RequestDone"}));
}

void TestHttpClient::restartFromInsideAHandler_data() {
    QTest::addColumn<bool>("fromDocData");
    QTest::addColumn<QByteArray>("body");
    // Aborting as the server closes leaves notices of the old request queued, and the old connection's close may
    // still be on its way; neither may end the request started at once.
    QTest::newRow("abort and restart in OnDocEnd") << false << QByteArray("prvniprvni");
    QTest::newRow("abort and restart in OnDocData") << true << QByteArray("prvniprvni");
}

void TestHttpClient::restartFromInsideAHandler() {
    QFETCH(bool, fromDocData);
    QFETCH(QByteArray, body);
    TScriptedServer server;
    server.Replies = {TScriptedServer::Reply("HTTP/1.0 200 OK\r\n\r\nprvni")};
    TRecorder recorder(*Client, this);
    Client->URL = QString::fromLatin1(server.Url());
    bool restarted = false;
    auto restart = [this, &restarted] {
        if (restarted)
            return;
        restarted = true;
        Client->AbortRequest();
        SetBody("y=2");
        Client->StartPost();
    };
    if (fromDocData)
        connect(Client, &THttpClient::OnDocData, this, restart);
    else
        connect(Client, &THttpClient::OnDocEnd, this, restart);
    SetBody("x=1");
    Client->StartPost();
    QVERIFY(recorder.WaitDone(2));
    QTest::qWait(50);
    QCOMPARE(server.Received.size(), 2);
    QCOMPARE(recorder.Done, 2);
    QCOMPARE(recorder.DoneError, quint16(0));
    QCOMPARE(recorder.Body, body);
}

void TestHttpClient::failedRequestHasNoDocEnd_data() {
    QTest::addColumn<QList<QByteArray>>("parts");
    QTest::addColumn<bool>("resetOnBody"); // the test resets the connection once the body has begun
    QTest::addColumn<bool>("reset");       // the server resets instead of closing after its parts
    QTest::addColumn<quint16>("error");
    QTest::addColumn<QStringList>("events");
    QTest::newRow("reset in the middle of the body")
        << QList<QByteArray>{"HTTP/1.0 200 OK\r\n\r\nzacatek"} << true << false << NetError::ConnectionReset
        << QStringList{"Connected", "DocBegin", "DocData", "Ready", "RequestDone"};
    QTest::newRow("reset instead of a reply") << QList<QByteArray>{} << false << true << NetError::ConnectionReset
                                              << QStringList{"Connected", "Ready", "RequestDone"};
    QTest::newRow("closed without a byte") << QList<QByteArray>{} << false << false << NetError::NoReply
                                           << QStringList{"Connected", "Ready", "RequestDone"};
    QTest::newRow("closed in the middle of the header")
        << QList<QByteArray>{"HTTP/1.0 200 OK\r\nContent-Ty"} << false << false << NetError::NoReply
        << QStringList{"Connected", "Ready", "RequestDone"};
}

void TestHttpClient::failedRequestHasNoDocEnd() {
    QFETCH(QList<QByteArray>, parts);
    QFETCH(bool, resetOnBody);
    QFETCH(bool, reset);
    QFETCH(quint16, error);
    QFETCH(QStringList, events);
    TScriptedServer server;
    TScriptedServer::TReply reply{parts, !resetOnBody, reset};
    server.Replies = {reply};
    TRecorder recorder(*Client, this);
    if (resetOnBody)
        connect(Client, &THttpClient::OnDocData, &server, [&server] { server.ResetAll(); });
    Client->URL = QString::fromLatin1(server.Url());
    Client->IdleTimeoutMs = 30000;
    SetBody("x=1");
    Client->StartPost();
    QVERIFY(recorder.WaitDone());
    QTest::qWait(50);
    QCOMPARE(recorder.DoneError, error);
    QCOMPARE(recorder.Folded(), events);
    QCOMPARE(Client->StatusCode(), 404);
}

void TestHttpClient::restartInsideAnEventTouchesOnlyTheNewRequest_data() {
    QTest::addColumn<QString>("event");
    QTest::addColumn<QList<QByteArray>>("parts");
    const QList<QByteArray> normal{"HTTP/1.0 200 OK\r\nX-A: 1\r\n\r\nstare", "stare"};
    QTest::newRow("OnSessionConnected") << "OnSessionConnected" << normal;
    QTest::newRow("OnRequestHeaderBegin") << "OnRequestHeaderBegin" << normal;
    QTest::newRow("OnCommand") << "OnCommand" << normal;
    QTest::newRow("OnRequestHeaderEnd") << "OnRequestHeaderEnd" << normal;
    QTest::newRow("OnSendBegin") << "OnSendBegin" << normal;
    QTest::newRow("OnSendData") << "OnSendData" << normal;
    QTest::newRow("OnHeaderBegin") << "OnHeaderBegin" << normal;
    QTest::newRow("OnHeaderData") << "OnHeaderData" << normal;
    QTest::newRow("OnHeaderEnd") << "OnHeaderEnd" << normal;
    QTest::newRow("OnDocBegin") << "OnDocBegin" << normal;
    QTest::newRow("OnDocBegin of a headerless reply split in its first line")
        << "OnDocBegin" << QList<QByteArray>{"<ht", "ml>\r\n<body>stare</body>\r\n"};
    QTest::newRow("OnDocData") << "OnDocData" << normal;
}

void TestHttpClient::restartInsideAnEventTouchesOnlyTheNewRequest() {
    QFETCH(QString, event);
    QFETCH(QList<QByteArray>, parts);
    TScriptedServer server;
    server.Replies = {{parts, true}, TScriptedServer::Reply("HTTP/1.0 200 OK\r\n\r\nnove")};
    TRecorder recorder(*Client, this);
    Client->URL = QString::fromLatin1(server.Url());
    Client->IdleTimeoutMs = 10000;
    QBuffer second;
    second.setData("y=22");
    second.open(QIODevice::ReadOnly);
    bool restarted = false;
    OnEvent(*Client, event, this, [this, &restarted, &recorder, &second] {
        if (restarted)
            return;
        restarted = true;
        Client->AbortRequest();
        recorder.Body.clear();
        Client->PostBody = &second;
        Client->StartPost();
    });
    SetBody("x=1");
    Client->StartPost();
    QVERIFY(recorder.WaitDone(2));
    QTest::qWait(50);
    QVERIFY(restarted);
    QCOMPARE(recorder.Errors, QList<quint16>({NetError::Aborted, 0}));
    QCOMPARE(server.Received.size(), 2);
    QCOMPARE(server.Received.at(1), ExpectedPost("y=22"));
    QCOMPARE(recorder.Body, QByteArray("nove"));
}

void TestHttpClient::requestStartedDuringAnAbortIsLeftAlone() {
    // The caller aborts at the end of a document and, once the client is Ready, starts the next request from
    // inside the abort's own state change: the rest of the abort must leave that request alone.
    TScriptedServer server;
    server.Replies = {TScriptedServer::Reply("HTTP/1.0 200 OK\r\n\r\nprvni"),
                      TScriptedServer::Reply("HTTP/1.0 200 OK\r\n\r\ndruhy")};
    TRecorder recorder(*Client, this);
    Client->URL = QString::fromLatin1(server.Url());
    QBuffer second;
    second.setData("y=22");
    second.open(QIODevice::ReadOnly);
    bool aborted = false;
    bool started = false;
    connect(Client, &THttpClient::OnDocEnd, this, [this, &aborted] {
        if (!std::exchange(aborted, true))
            Client->AbortRequest();
    });
    connect(Client, &THttpClient::OnStateChange, this, [this, &started, &recorder, &second] {
        if (Client->State() != THttpState::Aborting || std::exchange(started, true))
            return;
        WaitUntilReady(*Client);
        recorder.Body.clear();
        Client->PostBody = &second;
        Client->StartPost();
    });
    SetBody("x=1");
    Client->StartPost();
    QVERIFY(recorder.WaitDone(2));
    QTest::qWait(50);
    QVERIFY(started);
    QCOMPARE(recorder.Errors, QList<quint16>({NetError::Aborted, 0}));
    QCOMPARE(recorder.Body, QByteArray("druhy"));
    QCOMPARE(server.Received.size(), 2);
}

void TestHttpClient::waitInsideAnEventLetsTheRequestEnd_data() {
    QTest::addColumn<QString>("event");
    QTest::newRow("OnDocData") << "OnDocData";
    QTest::newRow("OnDocBegin") << "OnDocBegin";
    QTest::newRow("OnHeaderData, more lines in the same read") << "OnHeaderData";
}

void TestHttpClient::waitInsideAnEventLetsTheRequestEnd() {
    QFETCH(QString, event);
    TScriptedServer server;
    server.Replies = {{{"HTTP/1.0 200 OK\r\nX-A: 1\r\n\r\nprvni", "druha", "treti"}, true}};
    TRecorder recorder(*Client, this);
    Client->URL = QString::fromLatin1(server.Url());
    Client->IdleTimeoutMs = 30000; // only a stalled client would meet it
    bool waited = false;
    bool waiting = false;
    OnEvent(*Client, event, this, [this, &waited, &waiting] {
        if (waited || waiting)
            return;
        waiting = true;
        WaitUntilReady(*Client);
        waiting = false;
        waited = true;
    });
    SetBody("x=1");
    Client->StartPost();
    QVERIFY(recorder.WaitDone());
    QTest::qWait(50);
    QVERIFY(waited);
    QCOMPARE(recorder.DoneError, quint16(0));
    QCOMPARE(recorder.Body, QByteArray("prvnidruhatreti"));
    QCOMPARE(recorder.Folded(), QStringList({"Connected", "DocBegin", "DocData", "DocEnd", "Ready", "RequestDone"}));
}

void TestHttpClient::lineTooLongReportDoesNotHoldTheClient() {
    // The report comes from the event loop once the client is done with the failed request, not from inside its
    // reading. It may open a modal box, which runs an event loop of its own until the user closes it; meanwhile
    // the client must carry on with the next request.
    TScriptedServer server;
    server.Replies = {{{"HTTP/1.0 200 OK\r\n" + QByteArray(8192, 'x'), "y"}, false},
                      TScriptedServer::Reply("HTTP/1.0 200 OK\r\n\r\nznovu")};
    TRecorder recorder(*Client, this);
    Client->URL = QString::fromLatin1(server.Url());
    Client->IdleTimeoutMs = 30000;
    QBuffer second;
    second.setData("y=22");
    second.open(QIODevice::ReadOnly);
    bool nextDone = false;
    THttpState stateAtReport = THttpState::Aborting;
    THttpClient::ErrorReport = [this, &recorder, &second, &nextDone, &stateAtReport](const QString& text) {
        Reported << text;
        stateAtReport = Client->State();
        WaitUntilReady(*Client);
        Client->PostBody = &second;
        Client->StartPost();
        nextDone = QTest::qWaitFor([&recorder] { return recorder.Body == "znovu"; }, 10000);
    };
    SetBody("x=1");
    Client->StartPost();
    QVERIFY(recorder.WaitDone(2));
    QVERIFY(nextDone);
    QCOMPARE(stateAtReport, THttpState::Ready);
    QCOMPARE(Reported, QStringList{"HTTP line too long"});
    QCOMPARE(recorder.Errors, QList<quint16>({NetError::LineTooLong, 0}));
}

void TestHttpClient::tricklingServerMeetsTheDeadline() {
    TScriptedServer server;
    TScriptedServer::TReply reply{{"HTTP/1.0 200 OK\r\n\r\nzacatek"}, false};
    reply.TrickleMs = 20; // well inside the idle timeout, for ever
    server.Replies = {reply};
    TRecorder recorder(*Client, this);
    Client->URL = QString::fromLatin1(server.Url());
    Client->IdleTimeoutMs = 60000;
    Client->RequestDeadlineMs = 400;
    SetBody("x=1");
    Client->StartPost();
    QVERIFY(recorder.WaitDone());
    QCOMPARE(recorder.DoneError, NetError::TimedOut);
    QVERIFY(recorder.Body.startsWith("zacatek"));
    QVERIFY(!recorder.Events.contains(QStringLiteral("DocEnd")));
}

void TestHttpClient::socketLeavesUnreadBytesWithTheSender() {
    // Bytes nobody asks for stay in the kernel, whose window holds the sender back; the process keeps none of them,
    // however long a handler that pumps the event loop takes.
    const QByteArray blob(32 * 1024 * 1024, 'x');
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QTcpSocket* sender = nullptr;
    connect(&server, &QTcpServer::newConnection, this, [&server, &sender, &blob] {
        sender = server.nextPendingConnection();
        sender->write(blob);
    });
    TAsyncSocket socket;
    QSignalSpy available(&socket, &TAsyncSocket::OnDataAvailable);
    TSocketAddress loopback;
    QVERIFY(NumericAddress(QStringLiteral("127.0.0.1"), loopback));
    socket.Connect({loopback}, server.serverPort());
    QVERIFY(QTest::qWaitFor([&available] { return !available.isEmpty(); }, 10000));
    QVERIFY(!QTest::qWaitFor([&sender] { return sender->bytesToWrite() < 16 * 1024 * 1024; }, 2000));

    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    qint64 total = 0;
    QVERIFY(QTest::qWaitFor(
        [&socket, &buffer, &total] {
            for (qint64 length = socket.Receive(buffer.data(), buffer.size()); length > 0;
                 length = socket.Receive(buffer.data(), buffer.size()))
                total += length;
            return total == 32 * 1024 * 1024;
        },
        30000));
}

void TestHttpClient::socketWritesWhatTheKernelTakes_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("serverEnds");
    // The kernel takes a few megabytes at once: a larger write goes out short, then meets a full buffer.
    QTest::newRow("more than the kernel takes at once") << 16 * 1024 * 1024 << false;
    QTest::newRow("into a connection the server closed and reset") << 1 << true;
}

void TestHttpClient::socketWritesWhatTheKernelTakes() {
    QFETCH(int, size);
    QFETCH(bool, serverEnds);
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    // The toolkit's network library, which the program does not link, ignores SIGPIPE for the whole process once it
    // makes a socket: the test takes that back, so that a write raising the signal ends the test as it would end
    // the program.
    struct sigaction previous {};
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    QCOMPARE(sigaction(SIGPIPE, &byDefault, &previous), 0);
    const auto restore = qScopeGuard([&previous] { sigaction(SIGPIPE, &previous, nullptr); });
    QByteArray received;
    connect(&server, &QTcpServer::newConnection, this, [&server, &received, serverEnds] {
        QTcpSocket* peer = server.nextPendingConnection();
        connect(peer, &QTcpSocket::readyRead, peer, [peer, &received] { received += peer->readAll(); });
        if (serverEnds) {
            peer->close(); // what the client writes after this is answered with a reset
        }
    });
    TAsyncSocket socket;
    QSignalSpy connected(&socket, &TAsyncSocket::OnConnected);
    QSignalSpy available(&socket, &TAsyncSocket::OnDataAvailable);
    QSignalSpy sent(&socket, &TAsyncSocket::OnDataSent);
    TSocketAddress loopback;
    QVERIFY(NumericAddress(QStringLiteral("127.0.0.1"), loopback));
    socket.Connect({loopback}, server.serverPort());
    QVERIFY(connected.wait(10000));
    QCOMPARE(connected.first().first().value<quint16>(), NetError::None);
    if (!serverEnds) {
        QByteArray body(size, Qt::Uninitialized);
        for (int index = 0; index < size; ++index) {
            body[index] = char(index % 251);
        }
        socket.Send(body);
        // A write that failed tells through OnDataAvailable.
        QVERIFY(QTest::qWaitFor([&] { return !available.isEmpty() || (!sent.isEmpty() && received.size() >= size); },
                                60000));
        QVERIFY(available.isEmpty());
        QVERIFY2(received == body, "the bytes arrived cut, repeated or out of order");
        return;
    }
    // The server's end arrives first; a client that goes on writing learns of the reset from a write, without a
    // signal that would end the process.
    QVERIFY(QTest::qWaitFor([&available] { return !available.isEmpty(); }, 10000));
    available.clear();
    QVERIFY(QTest::qWaitFor(
        [&socket, &available] {
            socket.Send("x");
            return !available.isEmpty();
        },
        10000));
    char byte = 0;
    QCOMPARE(socket.Receive(&byte, 1), qint64(-1));
    QCOMPARE(socket.EndError(), NetError::ConnectionReset);
}

// A status of 400 or more ends the request at its status line, with error 0 and no document; the status and its
// reason are there for the caller at OnRequestDone, also when the server answered before it had the body and closed
// the connection on the rest of it (a proxy refusing the credentials, say).
void TestHttpClient::errorStatusReachesTheCaller_data() {
    QTest::addColumn<bool>("early"); // answered after the request header only, the body left unread
    QTest::newRow("after the whole request") << false;
    QTest::newRow("before the body, left unread") << true;
}

void TestHttpClient::errorStatusReachesTheCaller() {
    QFETCH(bool, early);
    const QByteArray reply = "HTTP/1.0 407 Proxy Authentication Required\r\n"
                             "Proxy-Authenticate: Basic realm=\"klabos\"\r\nContent-Type: text/html\r\n\r\n"
                             "<html>Credentials wanted.</html>";
    const QByteArray body(early ? 8 * 1024 * 1024 : 20, 'x');
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QByteArray received;
    connect(&server, &QTcpServer::newConnection, this, [&] {
        QTcpSocket* socket = server.nextPendingConnection();
        socket->setParent(&server);
        socket->setReadBufferSize(64 * 1024); // what is not read stays with the kernel: the close resets
        connect(socket, &QTcpSocket::readyRead, socket, [&, socket] {
            if (received.contains("\r\n\r\n") && early) {
                return; // answered; the rest stays unread
            }
            received += socket->readAll();
            const qsizetype headerEnd = received.indexOf("\r\n\r\n");
            if (headerEnd >= 0 && (early || received.size() - headerEnd - 4 >= body.size())) {
                socket->write(reply);
                socket->disconnectFromHost();
            }
        });
    });
    TRecorder recorder(*Client, this);
    int statusAtDone = 0;
    QString reasonAtDone;
    connect(Client, &THttpClient::OnRequestDone, this, [&] {
        statusAtDone = Client->StatusCode();
        reasonAtDone = Client->ReasonPhrase();
    });
    Client->URL = QStringLiteral("http://127.0.0.1:%1/cgi-bin/klabos/mix.fcgi").arg(server.serverPort());
    SetBody(body);
    Client->StartPost();
    QVERIFY(recorder.WaitDone());
    QCOMPARE(recorder.DoneError, NetError::None);
    QVERIFY(!recorder.Events.contains(QStringLiteral("DocEnd")));
    QCOMPARE(statusAtDone, 407);
    QCOMPARE(reasonAtDone, QStringLiteral("Proxy Authentication Required"));
}

QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_httpclient.moc"
