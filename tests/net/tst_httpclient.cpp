#include "net/httpclient.h"
#include "net/httperror.h"
#include "net/neterror.h"
#include "scriptedserver.h"

#include <QBuffer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

namespace {

const QByteArray Endpoint = "/cgi-bin/klabos/mix.fcgi";

// Writes down every event of one client in the order they fire, with what they carry.
struct TRecorder {
    QStringList Events;
    QByteArray Body;
    QList<int> SentChunks;
    int Done = 0;
    THttpRequest DoneKind = THttpRequest::Get;
    quint16 DoneError = 0xFFFF;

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
    QTest::newRow("during the body") << "127.0.0.1" << THttpState::WaitingBody << true;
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
    QCOMPARE(recorder.Folded(), QStringList({"Connected", "DocBegin", "DocData", "DocEnd", "Ready", "RequestDone"}));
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

QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_httpclient.moc"
