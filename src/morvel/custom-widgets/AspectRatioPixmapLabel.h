#pragma once

#include <QLabel>
#include <QPixmap>

namespace Varnesk {

// A label that paints one pixmap as large as fits, keeping its aspect ratio, centred. The
// label's own text and frame are not painted.
class AspectRatioPixmapLabel : public QLabel
{
    Q_OBJECT
public:
    explicit AspectRatioPixmapLabel(QWidget* parent = nullptr);

    int heightForWidth(int width) const override;

public slots:
    // Takes the place of QLabel::setPixmap: the pixmap is painted from the next paint on.
    void setPixmap(const QPixmap& pixmap);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap _pixmap;
};

} // namespace Varnesk
