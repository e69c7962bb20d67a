#pragma once

#include <QCursor>
#include <QImage>
#include <QList>
#include <QString>

class QLabel;
class QWidget;

namespace Varnesk {

// Stateless helpers shared by pages, widgets and file jobs.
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

    // The last ancestor of w in its object-parent chain, w itself when it has none.
    static QWidget* GetTopWidget(QWidget* w);
    static QCursor GetKVCursor(KVCursorType type);
    static void SetLabelText(QLabel* label, const QString& text, int lineHeightPercent);
    static QImage CreateImage(int width, int height, Qt::GlobalColor color);
    static QString IntListToString(QList<int>& list);

    // Scrambling of stored credentials: ten passes of SimpleCrypt with the build's key.
    static QString Encrypt(const QString& text);
    // A null string when the text cannot be unscrambled.
    static QString Decrypt(const QString& text);
};

} // namespace Varnesk
