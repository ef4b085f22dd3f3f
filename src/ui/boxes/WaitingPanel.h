#pragma once
// The panel the dispatcher shows while it waits for a listing: a turning wheel of dots
// and a caption. The wheel turns only while the animation runs.

#include <QFrame>
#include <QTimer>

namespace qb::ui {

class TWaitingPanel : public QFrame {
    Q_OBJECT
public:
    explicit TWaitingPanel(const QString& caption, QWidget* parent = nullptr);

    void StartAnimation();
    void StopAnimation();
    bool Animating() const { return timer_.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect wheelRect() const;

    QString caption_;
    QTimer timer_;
    int step_ = 0;
};

}  // namespace qb::ui
