/*
 * Sets up a hidden widget that owns one HTML viewer and gives it equal print margins, so its user
 * only has to reach the viewer through the form.
 */
#include "myHtm.h"

#include <QFont>

namespace Tarquil {

THtmForm::THtmForm(QWidget* parent)
    : QWidget(parent)
    , Viewer(std::make_unique<THtmlViewer>())
{
    setWindowTitle(QStringLiteral("HtmForm"));
    move(471, 146);
    resize(312, 213);
    QFont face(QStringLiteral("MS Sans Serif"));
    face.setPixelSize(11);
    setFont(face);
    // Stays hidden under whatever parent the runtime gives it.
    hide();
    Viewer->PrintMarginLeft = 0.7;
    Viewer->PrintMarginTop = 0.7;
    Viewer->PrintMarginRight = 0.7;
    Viewer->PrintMarginBottom = 0.7;
}

THtmForm::~THtmForm() = default;

} // namespace Tarquil
