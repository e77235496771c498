#pragma once
// The program's pictures, drawn by code so that no image file is needed.

#include <QIcon>
#include <QImage>

namespace korvel {

// The Info page's 242 × 270 picture: a two-step recombining binomial tree
// (S; uS and dS; u²S, udS and d²S) with the branch probabilities p and
// 1 - p and arrows leading on from the last nodes, drawn for a screen of
// Ratio device pixels per pixel, so that it stays sharp when scaled.
QImage BinomialTreePicture(qreal Ratio = 1);

// The program's icon: a small lattice, at 16, 32 and 64 pixels.
QIcon ProgramIcon();

}  // namespace korvel
