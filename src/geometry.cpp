// Geometry value types, figures and constructions.
#include "geometry.h"

#include <cmath>
#include <iostream>

using namespace std;

namespace {

// Both conversions use the same shortened pi, so a round trip cancels it out, while a
// maths-library result carries a tiny trace of it: atan(1) comes out as about 45.0000008 degrees,
// and cos(DegToRad(90)) as about 3e-8 rather than 0. Results built on these helpers are therefore
// close to round values but seldom equal to them.
double DegToRad(double dDeg) { return dDeg * pi / 180; }
double RadToDeg(double dRad) { return dRad * 180 / pi; }

// asin of a ratio that rounding (or an underflowed length) may push just past +-1.
double AsinDeg(double dRatio)
{
    // asin outside [-1, 1] would return NaN and spread it into every later angle. A ratio that is
    // already NaN fails both comparisons and passes through unchanged.
    if (dRatio > 1) dRatio = 1;
    if (dRatio < -1) dRatio = -1;
    return RadToDeg(asin(dRatio));
}

} // namespace

double NormalizeDegrees(double dAng)
{
    // This has to come first: fmod of an infinity is NaN, and NaN fails the range test below, so
    // either would otherwise be returned as NaN.
    if (!std::isfinite(dAng)) return 0;
    // Values already in range skip the arithmetic and come back unchanged. After fmod the
    // magnitude is below 360, so at most one turn is added or subtracted: 725 becomes 5, and -190
    // stays -190 and then becomes 170.
    if (dAng > 180 || dAng < -180) {
        // fmod is exact, and so is every step of subtracting 360 while the loop
        // can still make progress, so both end on the same value.
        dAng = fmod(dAng, 360.0);
        // fmod keeps the sign of a negative multiple of 360 (-0); the loop ends on +0.
        if (dAng == 0) dAng = 0.0;
        while (dAng > 180) dAng -= 360;
        while (dAng < -180) dAng += 360;
    }
    return dAng;
}

// ---------------------------------------------------------------- Angle

Angle::Angle() : dAngle(0) {}

// Normalising here is what keeps the arithmetic operators in range, since each of them builds its
// result through this constructor. It is not explicit, so a plain double converts to a normalised
// Angle wherever one is expected.
Angle::Angle(double dAng) : dAngle(NormalizeDegrees(dAng)) {}

void Angle::ChangeTheAngleIn180(Angle& obj_Ang) const { obj_Ang.dAngle = NormalizeDegrees(obj_Ang.dAngle); }

// The sum wraps across the half turn: 170 + 20 gives 190, stored as -170.
Angle Angle::operator+(Angle obj_Ang) const { return Angle(dAngle + obj_Ang.dAngle); }

// For operands in range the result is the signed short way round: 170 - (-170) gives 340, stored
// as -20.
Angle Angle::operator-(Angle obj_Ang) const { return Angle(dAngle - obj_Ang.dAngle); }

Angle Angle::operator*(double dAng) const { return Angle(dAngle * dAng); }

// A zero divisor gives a non-finite quotient, which normalises to 0.
Angle Angle::operator/(double dAng) const { return Angle(dAngle / dAng); }

// Copies the raw value without normalising, so an out-of-range value stored through SetdAngle or
// the public field survives assignment. It returns nothing, so assignments cannot be chained.
void Angle::operator=(Angle obj_Ang) { dAngle = obj_Ang.dAngle; }

// Exact comparison of the stored numbers: 180 and -180 point the same way but compare unequal.
bool Angle::operator==(Angle obj_Ang) const { return dAngle == obj_Ang.dAngle; }

double Angle::GetdAngle() const { return dAngle; }

void Angle::SetdAngle(double dSetValue) { dAngle = dSetValue; }

ostream& operator<<(ostream& os, Angle ang)
{
    os << ang.dAngle;
    return os;
}

// ---------------------------------------------------------------- Polar

Polar::Polar() : Px(0), Py(0), Pz(0) {}

// Stores the angles as given, unlike SetPy and SetPz. The sum and difference operators build their
// results here, so their angles can leave [-180, 180].
Polar::Polar(double x, double y, double z) : Px(x), Py(y), Pz(z) {}

void Polar::SetZero() { Px = Py = Pz = 0; }

void Polar::operator=(const Polar& p)
{
    Px = p.Px;
    Py = p.Py;
    Pz = p.Pz;
}

bool Polar::operator==(const Polar& p) const { return Px == p.Px && Py == p.Py && Pz == p.Pz; }

// Adds component by component, which is not the sum of the two displacements; for that, convert to
// Vector first. Horizontal angles of 170 and 20 give 190, not -170.
Polar Polar::operator+(const Polar& p) const { return Polar(Px + p.Px, Py + p.Py, Pz + p.Pz); }

Polar Polar::operator-(const Polar& p) const { return Polar(Px - p.Px, Py - p.Py, Pz - p.Pz); }

double Polar::GetPx() const { return Px; }
double Polar::GetPy() const { return Py; }
double Polar::GetPz() const { return Pz; }

void Polar::SetPx(double dSetValue) { Px = dSetValue; }
void Polar::SetPy(double dSetValue) { Py = NormalizeDegrees(dSetValue); }
void Polar::SetPz(double dSetValue) { Pz = NormalizeDegrees(dSetValue); }

ostream& operator<<(ostream& os, const Polar& p)
{
    os << "(" << p.Px << " " << p.Py << " " << p.Pz << ")";
    return os;
}

// ---------------------------------------------------------------- Vector

Vector::Vector() : Vx(0), Vy(0), Vz(0) {}

Vector::Vector(double x, double y, double z) : Vx(x), Vy(y), Vz(z) {}

void Vector::operator=(const Vector& v)
{
    Vx = v.Vx;
    Vy = v.Vy;
    Vz = v.Vz;
}

bool Vector::operator==(const Vector& v) const { return Vx == v.Vx && Vy == v.Vy && Vz == v.Vz; }

Vector Vector::operator+(const Vector& v) const { return Vector(Vx + v.Vx, Vy + v.Vy, Vz + v.Vz); }

Vector Vector::operator-(const Vector& v) const { return Vector(Vx - v.Vx, Vy - v.Vy, Vz - v.Vz); }

Vector Vector::operator*(double f) const { return Vector(Vx * f, Vy * f, Vz * f); }

// Dividing by zero has no meaningful result; the zero vector is returned.
Vector Vector::operator/(double f) const
{
    if (f == 0) return Vector(0, 0, 0);
    return Vector(Vx / f, Vy / f, Vz / f);
}

double Vector::DotMultiply(const Vector& vector1, const Vector& vector2)
{
    return vector1.Vx * vector2.Vx + vector1.Vy * vector2.Vy + vector1.Vz * vector2.Vz;
}

// Tests that all three components of the cross product are exactly zero, with no tolerance, so
// directions that went through rounding may fail. Opposite directions count as parallel, and a
// zero vector is parallel to any finite one.
bool Vector::IsVectorParallel(Vector vector) const
{
    return (Vy * vector.Vz - Vz * vector.Vy) == 0 && (Vz * vector.Vx - Vx * vector.Vz) == 0 &&
           (Vx * vector.Vy - Vy * vector.Vx) == 0;
}

double Vector::square(double x) { return x * x; }

// The squares of extremely small components can underflow, so a vector that is not exactly zero
// may still report length 0. Callers that divide by the length test the length itself, not the
// components.
double Vector::GetMod() const { return sqrt(square(Vx) + square(Vy) + square(Vz)); }

// Direction in the XY plane, from -180 up to but normally not reaching 180. atan only covers the
// half plane with positive x, so for negative x a half turn is added or subtracted by the sign of
// y: (-1, 1) gives -45 + 180 = 135, and (-1, -1) gives 45 - 180 = -135.
double Vector::GetXYAngle() const
{
    // Handled apart because the quotient below would divide by zero. A vector with neither x nor
    // y, including a purely vertical one, reports 0.
    if (Vx == 0) {
        if (Vy == 0) return 0;
        return Vy < 0 ? -90 : 90;
    }
    double dAng = RadToDeg(atan(Vy / Vx));
    if (Vx > 0) return dAng;
    if (Vy > 0) return dAng + 180;
    if (Vy < 0) return dAng - 180;
    // The negative x axis itself is reported as -180, not 180, which matters to exact comparisons.
    return -180;
}

// Elevation above the XY plane, in [-90, 90] apart from rounding: (3, 0, 4) has length 5 and gives
// asin(0.8), about 53.13. Zero length gives 0 and avoids 0/0.
double Vector::GetZAngle() const
{
    double m = GetMod();
    if (m == 0) return 0;
    return AsinDeg(Vz / m);
}

// Horizontal vector of length 1, a quarter turn counterclockwise from this vector's XY direction;
// z plays no part, so (2, 0, 5) gives about (0, 1, 0). A purely vertical vector has XY angle 0 and
// gives the same result.
Vector Vector::GetVerticalVector() const
{
    if (GetMod() == 0) return Vector(0, 0, 0);
    Angle a = Angle(90) + Angle(GetXYAngle());
    double dRad = DegToRad(a.dAngle);
    return Vector(cos(dRad), sin(dRad), 0);
}

// A zero-length vector has no direction to keep and stays as it is.
void Vector::SetMod(double mod)
{
    if (mod == 0) {
        Vx = Vy = Vz = 0;
        return;
    }
    // The length is read once, before any component changes, so all three are scaled by the same
    // factor: (3, 4, 0) set to 10 becomes (6, 8, 0). A negative mod reverses the direction.
    double m = GetMod();
    if (m == 0) return;
    Vx = Vx / m * mod;
    Vy = Vy / m * mod;
    Vz = Vz / m * mod;
}

Vector Vector::TwoPointMakeVector(Vector sourcePos, Vector targetPos) { return targetPos - sourcePos; }

// Inverse of GetMod, GetXYAngle and GetZAngle. The horizontal part h is split over x and y:
// distance 10 at angles 90 and 30 gives h of about 8.66 and the vector (0, 8.66, 5), up to
// rounding.
Vector Vector::DistAndDirectionMakeVector(double dDist, double dXYAngle, double dZAngle)
{
    double h = dDist * cos(DegToRad(dZAngle));
    return Vector(h * cos(DegToRad(dXYAngle)), h * sin(DegToRad(dXYAngle)), dDist * sin(DegToRad(dZAngle)));
}

// These six compare along fixed axes, whatever way anything faces: front is larger x, left is
// larger y, over is larger z. They are strict, so equal coordinates are neither side.
bool Vector::IsSourceFrontTarget(Vector vSource, Vector vTarget) { return vSource.Vx > vTarget.Vx; }
bool Vector::IsSourceBehindTarget(Vector vSource, Vector vTarget) { return vSource.Vx < vTarget.Vx; }
bool Vector::IsSourceLeftTarget(Vector vSource, Vector vTarget) { return vSource.Vy > vTarget.Vy; }
bool Vector::IsSourceRightTarget(Vector vSource, Vector vTarget) { return vSource.Vy < vTarget.Vy; }
bool Vector::IsSourceOverTarget(Vector vSource, Vector vTarget) { return vSource.Vz > vTarget.Vz; }
bool Vector::IsSourceBelowTarget(Vector vSource, Vector vTarget) { return vSource.Vz < vTarget.Vz; }

// True when the point lies strictly inside the XY rectangle spanned by the two ends, in either
// order; it need not be on the segment, and z is ignored. For (0, 0) and (4, 2) the point (3, 0.5)
// qualifies. Ends that share an x or a y enclose nothing, so the result is false.
bool Vector::IsPointBetweenSourceAndTarget(Vector vSource, Vector vTarget, Vector vPoint)
{
    bool bX = (IsSourceFrontTarget(vSource, vPoint) && IsSourceFrontTarget(vPoint, vTarget)) ||
              (IsSourceBehindTarget(vSource, vPoint) && IsSourceBehindTarget(vPoint, vTarget));
    if (!bX) return false;
    return (IsSourceLeftTarget(vSource, vPoint) && IsSourceLeftTarget(vPoint, vTarget)) ||
           (IsSourceRightTarget(vSource, vPoint) && IsSourceRightTarget(vPoint, vTarget));
}

double Vector::GetVx() const { return Vx; }
double Vector::GetVy() const { return Vy; }
double Vector::GetVz() const { return Vz; }
void Vector::SetVx(double dSetValue) { Vx = dSetValue; }
void Vector::SetVy(double dSetValue) { Vy = dSetValue; }
void Vector::SetVz(double dSetValue) { Vz = dSetValue; }

ostream& operator<<(ostream& os, const Vector& v)
{
    os << "(" << v.Vx << " " << v.Vy << " " << v.Vz << ")";
    return os;
}

// ---------------------------------------------------------------- Line

Line::Line() : vVector(0, 0, 0), vPoint(0, 0, 0) {}

Line::Line(Vector V1, Vector V2) : vVector(V2), vPoint(V1) {}

void Line::operator=(Line line)
{
    vPoint = line.vPoint;
    vVector = line.vVector;
}

// Compares the stored point and direction, not the set of points: the same line described from
// another point, or with a longer direction, is unequal.
bool Line::operator==(Line line) const { return vPoint == line.vPoint && vVector == line.vVector; }

bool Line::IsLineParallel(Line line) const { return vVector.IsVectorParallel(line.vVector); }

Vector Line::GetvVector() const { return vVector; }
Vector Line::GetvPoint() const { return vPoint; }
void Line::SetvVector(Vector vValue) { vVector = vValue; }
void Line::SetvPoint(Vector vValue) { vPoint = vValue; }

ostream& operator<<(ostream& os, const Line& line)
{
    os << "(" << line.vPoint.Vx << " " << line.vPoint.Vy << " " << line.vPoint.Vz << ")"
       << ","
       << "(" << line.vVector.Vx << " " << line.vVector.Vy << " " << line.vVector.Vz << ")";
    return os;
}

// ---------------------------------------------------------------- Circle

Circle::Circle() : vCenter(0, 0, 0), dRadius(0) {}

Circle::Circle(Vector vCenterValue, double dRadiusValue) : vCenter(vCenterValue), dRadius(dRadiusValue) {}

void Circle::operator=(Circle cTarget)
{
    vCenter = cTarget.vCenter;
    dRadius = cTarget.dRadius;
}

bool Circle::operator==(Circle cTarget) const { return vCenter == cTarget.vCenter && dRadius == cTarget.dRadius; }

double Circle::square(double x) { return x * x; }

// Compares squared distances, which avoids a square root. The boundary does not count as inside.
bool Circle::IsPointInCircle(Vector vPoint, Circle circle)
{
    return square(vPoint.Vx - circle.vCenter.Vx) + square(vPoint.Vy - circle.vCenter.Vy) <
           square(circle.dRadius);
}

// Exact equality, so it holds for values like (3, 4) on radius 5 around the origin (25 = 25), but
// computed points can miss it by rounding.
bool Circle::IsPointOnCircle(Vector vPoint, Circle circle)
{
    return square(vPoint.Vx - circle.vCenter.Vx) + square(vPoint.Vy - circle.vCenter.Vy) ==
           square(circle.dRadius);
}

// Defined as the remainder of the other two tests, so exactly one of the three holds for a given
// point and circle.
bool Circle::IsPointOutOfCircle(Vector vPoint, Circle circle)
{
    return !IsPointInCircle(vPoint, circle) && !IsPointOnCircle(vPoint, circle);
}

// Circles with the same centre have no single crossing: both points are set
// to that centre (z = 0) and 0 is returned.
int Circle::GetIntersection(Circle circle, Vector& vPoint1, Vector& vPoint2) const
{
    double x0 = vCenter.Vx, y0 = vCenter.Vy, r0 = dRadius;
    double x1 = circle.vCenter.Vx, y1 = circle.vCenter.Vy, r1 = circle.dRadius;
    double d = sqrt(square(x1 - x0) + square(y1 - y0));
    if (d == 0) {
        vPoint1 = Vector(x0, y0, 0);
        vPoint2 = Vector(x0, y0, 0);
        return 0;
    }
    double ux = (x1 - x0) / d, uy = (y1 - y0) / d;
    // Signed distance from this centre, along the line of centres, to the chord through the
    // crossings; h is half that chord. Radii 5 and 5 with centres 6 apart give a = 36 / 12 = 3, q
    // = 25 - 9 = 16 and h = 4.
    double a = (square(r0) + square(d) - square(r1)) / (2 * d);
    double q = square(r0) - square(a);
    // A negative q means the circles do not meet. Taking h as 0 avoids the root of a negative
    // number, and both outputs then get the same point on the line of centres, so the return value
    // must be checked before using them.
    double h = q > 0 ? sqrt(q) : 0;
    double bx = x0 + a * ux, by = y0 + a * uy;
    // The first point lies to the left when looking from this centre to the other, the second to
    // the right, so swapping the two circles swaps the points.
    vPoint1 = Vector(bx - h * uy, by + h * ux, 0);
    vPoint2 = Vector(bx + h * uy, by - h * ux, 0);
    if (q < 0) return 0;
    if (q == 0) return 1;
    return 2;
}

Vector Circle::GetvCenter() const { return vCenter; }
double Circle::GetdRadius() const { return dRadius; }
void Circle::SetvCenter(Vector vSetValue) { vCenter = vSetValue; }
void Circle::SetdRadius(double dSetValue) { dRadius = dSetValue; }

ostream& operator<<(ostream& os, const Circle& circle)
{
    Vector c = circle.GetvCenter();
    os << "(" << c.Vx << "," << c.Vy << "," << c.Vz << ")"
       << "  " << circle.GetdRadius();
    return os;
}

// ---------------------------------------------------------------- Geometry

Geometry::Geometry() {}

Geometry::~Geometry() {}

double Geometry::square(double x) { return x * x; }

Vector Geometry::ChangePolarToVector(Polar obj_Pol) const
{
    double d = obj_Pol.Px, h = DegToRad(obj_Pol.Py), v = DegToRad(obj_Pol.Pz);
    return Vector(d * cos(v) * cos(h), d * cos(v) * sin(h), d * sin(v));
}

// Inverse of ChangePolarToVector: (0, 3, 4) gives distance 5, horizontal angle 90 and vertical
// angle about 53.13. The origin gives all zeros, since the vertical ratio is not formed for
// distance 0.
Polar Geometry::ChangeVectorToPolar(Vector objVec) const
{
    double dDist = GetDistance(objVec, Vector(0, 0, 0));
    double dXY = objVec.GetXYAngle();
    double dZ = dDist == 0 ? 0 : AsinDeg(objVec.Vz / dDist);
    return Polar(dDist, dXY, dZ);
}

double Geometry::GetDistance(Vector sourcePos, Vector targetPos) const
{
    return sqrt(square(targetPos.Vx - sourcePos.Vx) + square(targetPos.Vy - sourcePos.Vy) +
                square(targetPos.Vz - sourcePos.Vz));
}

// The direction keeps its full length, so t = 0 is the source and t = 1 the target.
Line Geometry::MakeLineWithTwoVec(Vector sourcePos, Vector targetPos) const
{
    return Line(sourcePos, targetPos - sourcePos);
}

Vector Geometry::GetIntersectionPoint(Line objLine1, Line objLine2) const
{
    double x1 = objLine1.vPoint.Vx, y1 = objLine1.vPoint.Vy;
    double a1 = objLine1.vVector.Vx, b1 = objLine1.vVector.Vy;
    double x2 = objLine2.vPoint.Vx, y2 = objLine2.vPoint.Vy;
    double a2 = objLine2.vVector.Vx, b2 = objLine2.vVector.Vy;
    // Cross product of the two XY directions, zero when they are parallel or one has no XY part.
    // With (0, 0) along (1, 1) and (0, 2) along (1, -1), D is 2 and the crossing is (1, 1).
    double D = a2 * b1 - b2 * a1;
    // A real crossing has z = 0, so z = 1 is the mark by which a caller can tell that there is
    // none.
    if (D == 0) return Vector(0, 0, 1);
    double x = (a2 * b1 * x1 - b2 * a1 * x2 - a2 * a1 * (y1 - y2)) / D;
    double y = (b2 * b1 * (x1 - x2) + a2 * b1 * y2 - b2 * a1 * y1) / D;
    return Vector(x, y, 0);
}

// A line without direction has no perpendicular: its point is returned.
Vector Geometry::GetFootPointToLine(Vector objVec, Line objLine) const
{
    Vector P = objLine.vPoint, v = objLine.vVector;
    double dLen = v.GetMod();
    if (dLen == 0) return P;
    // Signed distance along the line from P to the foot. The next line divides by the length again
    // to turn v into a unit direction, so any direction length works: P at the origin, v = (4, 0,
    // 0) and the point (3, 5, 0) give s = 12 / 4 = 3 and the foot (3, 0, 0).
    double s = Vector::DotMultiply(objVec - P, v) / dLen;
    return Vector(P.Vx + v.Vx * s / dLen, P.Vy + v.Vy * s / dLen, P.Vz + v.Vz * s / dLen);
}

// A line without direction crosses nothing: false, outputs untouched.
bool Geometry::GetIntersectionLineToCircle(Line line, Circle circle, Vector& vFirstIntersection,
                                           Vector& vSecondIntersection) const
{
    double X = line.vPoint.Vx, Y = line.vPoint.Vy;
    double m = line.vVector.Vx, n = line.vVector.Vy;
    Vector c = circle.GetvCenter();
    double h = c.Vx, k = c.Vy, r = circle.GetdRadius();
    // Putting the line's point at t into the circle's equation gives A t² + B t + C = 0. From
    // (-10, 0) along (1, 0) to a circle of radius 5 at the origin, A = 1, B = -20 and C = 75, so
    // dJudge = 100 and t is 5 or 15.
    double A = square(m) + square(n);
    double B = 2 * (m * (X - h) + n * (Y - k));
    double C = square(X - h) + square(Y - k) - square(r);
    double dJudge = B * B - 4 * A * C;
    cout << "the dJudge is:   " << dJudge << "\n";
    if (dJudge < 0) return false;
    // Without an XY direction B is 0 too, so dJudge is 0 and passes the test above; this check
    // must stand before the divisions by 2 * A.
    if (A == 0) return false;
    // The smaller t comes first, so the first intersection is the one met earlier in the line's
    // direction. Negative t is accepted because the line is unbounded, and a touching line gives
    // the same point twice.
    double t1 = (-B - sqrt(dJudge)) / (2 * A);
    double t2 = (-B + sqrt(dJudge)) / (2 * A);
    vFirstIntersection = Vector(X + m * t1, Y + n * t1, 0);
    vSecondIntersection = Vector(X + m * t2, Y + n * t2, 0);
    return true;
}

// A point at the centre of a zero circle has no tangent: false, lines untouched.
bool Geometry::GetTangentToCircle(Vector vMarkPoint, Circle circle, Line& lFirstTangentLine,
                                  Line& lSecondTangentLine) const
{
    // Directed from the marked point to the centre; both tangents are this line turned about the
    // marked point.
    Line M = MakeLineWithTwoVec(vMarkPoint, circle.GetvCenter());
    cout << "the line's vVector is: " << M.vVector << "\n";
    cout << "the aDirectAngle is: " << Angle(M.vVector.GetXYAngle()) << "\n";
    if (Circle::IsPointInCircle(vMarkPoint, circle)) return false;
    double d = GetDistance(vMarkPoint, circle.GetvCenter());
    if (d == 0) return false;
    // The radius, the tangent and the line to the centre form a right triangle, so the sine of the
    // turn is radius over distance: radius 5 at distance 10 gives 30 degrees.
    double a = AsinDeg(circle.GetdRadius() / d);
    // On the circle there is only one tangent, at a right angle to the radius, so both outputs
    // receive it.
    if (Circle::IsPointOnCircle(vMarkPoint, circle)) {
        Line tangent(vMarkPoint, MakeVectorFromVectorAndAngle(M.vVector, a));
        lFirstTangentLine = tangent;
        lSecondTangentLine = tangent;
        return true;
    }
    cout << "the aRelativeAngle is: " << a << "\n";
    // Counterclockwise turn first, clockwise second. The directions keep the length of the line to
    // the centre, so t = 1 is not the point of contact.
    lFirstTangentLine = MakeLineFromLineAndAngle(M, a);
    lSecondTangentLine = MakeLineFromLineAndAngle(M, -a);
    return true;
}

// Without a direction (vPoint1 = vPoint2) the projection is 0.
double Geometry::GetProjectionDistance(Vector vPoint1, Vector vPoint2, Vector vPoint3) const
{
    double dDist = GetDistance(vPoint1, vPoint2);
    if (dDist == 0) return 0;
    // Signed distance from vPoint1 towards vPoint2, negative when vPoint3 lies behind vPoint1: (0,
    // 0, 0), (4, 0, 0) and (-2, 5, 0) give -8 / 4 = -2.
    return Vector::DotMultiply(vPoint2 - vPoint1, vPoint3 - vPoint1) / dDist;
}

// Turns the vector about the vertical axis, counterclockwise for a positive angle, by taking it
// apart into length and angles and building it again; length and elevation are kept up to
// rounding.
Vector Geometry::MakeVectorFromVectorAndAngle(Vector vMarkVector, double dMarkAngle) const
{
    return Vector::DistAndDirectionMakeVector(vMarkVector.GetMod(), vMarkVector.GetXYAngle() + dMarkAngle,
                                              vMarkVector.GetZAngle());
}

Line Geometry::MakeLineFromLineAndAngle(Line lMarkLine, double dMarkAngle) const
{
    return Line(lMarkLine.vPoint, MakeVectorFromVectorAndAngle(lMarkLine.vVector, dMarkAngle));
}

// A zero side gives 0 and a height of 0; sides that cannot close a triangle
// give the height of the nearest degenerate one (0).
double Geometry::GetDistToPointA(double dDistA, double dDistB, double dDistC, double& dHeight) const
{
    if (dDistA == 0 || dDistC == 0) {
        dHeight = 0;
        return 0;
    }
    // Law of cosines for the angle between sides A and C, with B opposite. Sides 5, 5 and 6 give
    // 36 / 60 = 0.6, so the result along C is 3 and the height 4.
    double dCos = (square(dDistA) + square(dDistC) - square(dDistB)) / (2 * dDistA * dDistC);
    double dClamped = dCos > 1 ? 1 : (dCos < -1 ? -1 : dCos);
    double dAngDeg = RadToDeg(acos(dClamped));
    dHeight = dDistA * sin(DegToRad(dAngDeg));
    // Uses the cosine before clamping; only the height uses the clamped one. Sides 1, 1 and 4 give
    // dCos = 2, so 2 is returned with height 0.
    return dDistA * dCos;
}

// Shifts the position described by pCalPol by vPosGiven - vRelPos and returns it as a polar
// triple. With pCalPol at 5 m straight along x, vRelPos (1, 0, 0) and vPosGiven (3, 0, 0), the
// result is 3 - (1 - 5) = 7 m along x.
Polar Geometry::ChangeCalPolarGivePos(Polar pCalPol, Vector vRelPos, Vector vPosGiven) const
{
    return ChangeVectorToPolar(vPosGiven - (vRelPos - ChangePolarToVector(pCalPol)));
}
