// The kept list: read at start-up after the settings, written by the keeper on every change.
#include "app/frmmain.h"

#include <QLoggingCategory>
#include <QTimer>

#include "downloads/downloadqueue.h"
#include "downloads/queuekeeper.h"
#include "downloads/ui/linklistmodel.h"

using namespace vantelo;

Q_DECLARE_LOGGING_CATEGORY(lcApp)

void TFrmMain::LoadKeptList()
{
    m_keeper = new QueueKeeper(*m_queue, m_paths.SupportPath, this);
    // The keeper's saver tells a failed write once until a write succeeds again.
    connect(m_keeper, &QueueKeeper::saveFailed, this, [this](const QString& message) {
        qCWarning(lcApp).noquote() << message;
        if (m_showError)
            m_showError(message);
    });
    ListModel->BeginBatch();
    const Status loaded = m_keeper->load();
    ListModel->EndBatch();
    if (!loaded) {
        // The file is set aside, so the next start finds none: this is told once, when the
        // window is up.
        qCWarning(lcApp).noquote() << loaded.error();
        QTimer::singleShot(0, this, [this, message = loaded.error()] {
            if (m_showError)
                m_showError(message);
        });
    }
}
