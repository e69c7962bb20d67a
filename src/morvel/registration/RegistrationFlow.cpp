#include "RegistrationFlow.h"

#include "Logger.h"

#include <QMetaObject>

namespace Varnesk {

RegistrationFlow::RegistrationFlow(StartPage page, QWidget* parent)
    : QWidget(parent)
    , m_startPage(page)
{
    setObjectName("RegistrationFlow");
    LOG_TRACE(QString("RegistrationFlow: start page %1").arg(int(page)));
    // Queued, so the receiver has connected before the flow ends.
    QMetaObject::invokeMethod(this, "RegistrationDone", Qt::QueuedConnection);
}

RegistrationFlow::StartPage RegistrationFlow::GetStartPage() const
{
    return m_startPage;
}

} // namespace Varnesk
