#pragma once

#include <QCursor>
#include <QImage>
#include <QList>
#include <QString>

namespace Varnesk {

// Stateless helpers shared by pages and file jobs; the widget helpers are WidgetUtils'.
class Utils
{
public:
    enum KVCursorType { OpenHand = 0, CloseHand = 1, PointHand = 2 };

    struct Math
    {
        static bool IsNormal(double value);
        static bool IsNaN(double value);
        static bool IsInf(double value);
        static bool IsFinite(double value);
    };

    static QCursor GetKVCursor(KVCursorType type);
    static QImage CreateImage(int width, int height, Qt::GlobalColor color);
    static QString IntListToString(QList<int>& list);

    // Scrambling of stored credentials: ten passes of SimpleCrypt with the build's key.
    static QString Encrypt(const QString& text);
    // A null string when the text cannot be unscrambled.
    static QString Decrypt(const QString& text);
};

} // namespace Varnesk
