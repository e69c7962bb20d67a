#pragma once

#include <QProcess>
#include <QString>

namespace VarneskTest {

// A folder whose every file answer comes `delayMs` late, as on a slow card: the folder's own
// contents are bind-mounted aside and served back at the folder through FUSE
// (slow-folder.py, python3-fusepy). Root only; IsMounted() is false where it cannot be made.
// Unmounted by Release() or the destructor.
class SlowFolder
{
public:
    SlowFolder(const QString& folder, const QString& aside, int delayMs);
    ~SlowFolder();
    SlowFolder(const SlowFolder&) = delete;
    SlowFolder& operator=(const SlowFolder&) = delete;

    bool IsMounted() const { return m_fuseMounted; }
    QString Error() const { return m_error; }
    bool Release();

private:
    QString m_folder;
    QString m_aside;
    bool m_asideMounted = false;
    bool m_fuseMounted = false;
    QString m_error;
    QProcess m_server;
};

} // namespace VarneskTest
