// The account service's error replies as the requests read them: the input (after one byte
// that picks the HTTP status) is the body of a failed reply, read by RESTRequest (size
// limit, text up to a NUL byte, JSON) and handed to the sign-up request's and the log-in
// request's refusal handling. Every reply ends in exactly one outcome, then Finished().

#include "FuzzSupport.h"

#include "InputNetwork.h"
#include "LogInRestRequest.h"
#include "SignUpRestRequest.h"

#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

using Varnesk::LogInRestRequest;
using Varnesk::RESTRequest;
using Varnesk::SignUpRestRequest;

namespace VarneskFuzz {

namespace {

const int KStatuses[] = {400, 401, 403, 404, 405, 409, 500};

struct Outcomes
{
    int refusals = 0; // the specialisation's own signals
    int failed = 0;
    int noNetwork = 0;
    int success = 0;
    int finished = 0;

    int Total() const { return refusals + failed + noNetwork + success; }
};

void Watch(RESTRequest* request, Outcomes* outcomes)
{
    QObject::connect(request, &RESTRequest::Failed, [outcomes]() { ++outcomes->failed; });
    QObject::connect(request, &RESTRequest::NoNetwork, [outcomes]() { ++outcomes->noNetwork; });
    QObject::connect(request, &RESTRequest::Success, [outcomes]() { ++outcomes->success; });
    QObject::connect(request, &RESTRequest::Finished, [outcomes]() { ++outcomes->finished; });
}

// Hands the reply to the request the way its network reply would, and lets both go.
void Answer(RESTRequest* request, int status, const QByteArray& body)
{
    QPointer<RESTRequest> guard(request);
    auto* reply = new InputReply(QNetworkRequest(QUrl("https://accounts.korvane.example/service/webapi/v2/user")),
                                 status, body, nullptr);
    // The connections RESTRequest makes to its reply when it sends.
    QObject::connect(reply, SIGNAL(readyRead()), request, SLOT(onReadyRead()));
    QObject::connect(reply, SIGNAL(finished()), request, SLOT(onFinish()));
    DeliverReplies();
    Check(guard.isNull(), "a finished request is still there");
}

} // namespace

int AccountInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int status = KStatuses[data[0] % (sizeof(KStatuses) / sizeof(KStatuses[0]))];
    const QByteArray body(reinterpret_cast<const char*>(data + 1), int(size - 1));

    Outcomes signUp;
    auto* signUpRequest = new SignUpRestRequest(nullptr);
    Watch(signUpRequest, &signUp);
    QObject::connect(signUpRequest, &SignUpRestRequest::EmailAlreadyInUse, [&signUp]() { ++signUp.refusals; });
    QObject::connect(signUpRequest, &SignUpRestRequest::WeakPassword, [&signUp]() { ++signUp.refusals; });
    Answer(signUpRequest, status, body);
    Check(signUp.Total() == 1 && signUp.finished == 1, "a sign-up reply did not end in exactly one outcome");
    Check(signUp.success == 0 && signUp.noNetwork == 0, "a refused sign-up was taken for another outcome");

    Outcomes logIn;
    auto* logInRequest = new LogInRestRequest(nullptr);
    Watch(logInRequest, &logIn);
    QObject::connect(logInRequest, &LogInRestRequest::InvalidCredentials, [&logIn]() { ++logIn.refusals; });
    Answer(logInRequest, status, body);
    Check(logIn.Total() == 1 && logIn.finished == 1, "a log-in reply did not end in exactly one outcome");
    Check(logIn.refusals == (status == 405 ? 1 : 0), "a log-in refusal does not follow its status");
    return 0;
}

} // namespace VarneskFuzz

VARNESK_FUZZ_TARGET(VarneskFuzz::AccountInput)
