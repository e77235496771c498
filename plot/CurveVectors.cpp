/*
 * Allocates the five vectors separately with one count, so their index ranges agree.
 */
#include "plot/CurveVectors.h"

namespace korvel {

TCurveVectors MakeCurveVectors(int32_t Points) {
  return {TFArr1D::Create(Points), TFArr1D::Create(Points), TFArr1D::Create(Points),
          TFArr1D::Create(Points), TFArr1D::Create(Points)};
}

}  // namespace korvel
