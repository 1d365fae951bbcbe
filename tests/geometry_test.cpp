// Geometry value types, figures and constructions.
#include <cmath>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "cout_capture.h"
#include "geometry.h"

namespace {

// These two feed the non-finite tests. NaN compares unequal to everything, itself included, so the
// tests compare results with 0 and not with kNaN.
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The reference rule, loop form, for values where the loop finishes quickly.
double LoopNormalize(double d)
{
    while (d > 180) d -= 360;
    while (d < -180) d += 360;
    // Both limits are strict, so 180 and -180 come back unchanged: 540 gives 180 and -540 gives
    // -180. Each step shrinks the magnitude and is exact in double arithmetic, which lets the
    // tests ask for equality without a tolerance. Don't call it with an infinity or with something
    // like 1e300: subtracting 360 leaves such a value as it was and the loop doesn't end.
    return d;
}

// The tolerance is absolute and applies to each component. Passing 0 asks for equal components,
// though -0.0 still counts as 0; a NaN component fails with any tolerance.
void ExpectVec(const Vector& v, double x, double y, double z, double tol = 1e-6)
{
    EXPECT_NEAR(v.Vx, x, tol);
    EXPECT_NEAR(v.Vy, y, tol);
    EXPECT_NEAR(v.Vz, z, tol);
}

bool Finite(const Vector& v) { return std::isfinite(v.Vx) && std::isfinite(v.Vy) && std::isfinite(v.Vz); }

// A fresh stream per call means the default six significant digits, which is why 1.0 / 3 is
// expected as 0.333333 further down.
template <typename T>
std::string Str(const T& x)
{
    std::ostringstream os;
    os << x;
    return os.str();
}

// ---------------------------------------------------------------- normalisation

TEST(NormalizeDegrees, MatchesTheLoopExactly)
{
    const double cases[] = {0,      -0.0,   180,    -180,   180.0000001, -180.0000001, 190,   -190,
                            359.99, 360,    -360,   540,    -540,        720,          900,   -900,
                            1e6,    -1e6,   123456.789, -98765.4321,     3.6e7 + 0.25, 1e-300, 179.999999999};
    // EXPECT_EQ treats 0 and -0.0 as equal, so this comparison can't see a lost sign; that is why
    // signbit is checked separately.
    for (double d : cases) EXPECT_EQ(NormalizeDegrees(d), LoopNormalize(d)) << d;
    // Keeps the sign of a zero as the loop does.
    EXPECT_TRUE(std::signbit(NormalizeDegrees(-0.0)));
}

// -360 + 360 is +0 in the loop, whereas std::fmod(-360, 360) is -0.0. A normalisation built on
// fmod has to drop that sign, or the angle would print as "-0". The largest case, -3.6e9, takes
// the loop ten million steps.
TEST(NormalizeDegrees, NegativeMultiplesOf360GivePositiveZero)
{
    for (double d : {-360.0, -720.0, -1080.0, -3.6e9}) {
        EXPECT_FALSE(std::signbit(NormalizeDegrees(d))) << d;
        EXPECT_FALSE(std::signbit(LoopNormalize(d))) << d;
    }
    std::ostringstream os;
    os << Angle(-360);
    EXPECT_EQ(os.str(), "0");
}

TEST(NormalizeDegrees, SweepAgainstTheLoop)
{
    // ASSERT stops at the first mismatch instead of reporting up to some 27000 of them. The step
    // of 0.37 isn't exact in binary, so the sweep also meets values with many fraction bits.
    for (double d = -5000; d <= 5000; d += 0.37) ASSERT_EQ(NormalizeDegrees(d), LoopNormalize(d)) << d;
}

TEST(NormalizeDegrees, HugeAndNonFiniteValues)
{
    // Huge values: reduced exactly, result in range, no endless loop.
    const double huge[] = {1e15, -1e15, 1e300, -1e300, std::numeric_limits<double>::max()};
    // LoopNormalize can't serve as the reference here, so the result is checked against fmod: the
    // two may differ only by a multiple of 360. If fmod left 190, the result would be -170, the
    // difference -360 and its remainder 0.
    for (double d : huge) {
        double r = NormalizeDegrees(d);
        EXPECT_LE(r, 180) << d;
        EXPECT_GE(r, -180) << d;
        EXPECT_EQ(std::fmod(r - std::fmod(d, 360.0), 360.0), 0) << d;
    }
    // There is no meaningful remainder for these inputs; 0 is the agreed answer, so a bad value
    // doesn't spread through later angle arithmetic.
    EXPECT_EQ(NormalizeDegrees(kInf), 0);
    EXPECT_EQ(NormalizeDegrees(-kInf), 0);
    EXPECT_EQ(NormalizeDegrees(kNaN), 0);
}

// ---------------------------------------------------------------- Angle and Polar

TEST(Angle, ConstructionNormalisesSetterDoesNot)
{
    EXPECT_EQ(Angle().dAngle, 0);
    EXPECT_EQ(Angle(540).dAngle, 180);
    EXPECT_EQ(Angle(-540).dAngle, -180);
    EXPECT_EQ(Angle(180).dAngle, 180);
    EXPECT_EQ(Angle(-180).dAngle, -180);
    // Equality compares the stored numbers, not the directions. 180 and -180 point the same way
    // but both survive normalisation, so they differ, while 370 is stored as 10 and matches.
    EXPECT_FALSE(Angle(180) == Angle(-180));
    EXPECT_TRUE(Angle(10) == Angle(370));
    Angle a;
    // The setter stores 400 as given, so code that uses it can hold an angle outside -180 to 180
    // until something normalises it.
    a.SetdAngle(400);
    EXPECT_EQ(a.GetdAngle(), 400);
    Angle other(400 - 360);
    other.SetdAngle(400);
    // The argument is changed in place, from 400 to 40, so it has to be a variable that the caller
    // is willing to have modified.
    a.ChangeTheAngleIn180(other);
    EXPECT_EQ(other.dAngle, 40);
    EXPECT_EQ(a.dAngle, 400); // the object called on is not touched
}

TEST(Angle, ArithmeticNormalises)
{
    // Raw results are 190, -190 and 300; each operator wraps its own result, giving -170, 170 and
    // -60.
    EXPECT_EQ((Angle(170) + Angle(20)).dAngle, -170);
    EXPECT_EQ((Angle(-170) - Angle(20)).dAngle, 170);
    EXPECT_EQ((Angle(100) * 3).dAngle, -60);
    EXPECT_EQ((Angle(90) / 2).dAngle, 45);
    Angle b;
    b = Angle(33);
    EXPECT_EQ(b.dAngle, 33);
}

TEST(Angle, DegenerateArithmeticGivesZero)
{
    // Plain floating-point division would give infinity for 90 / 0 and NaN for 0 / 0. Both must
    // end as 0, as must an infinite factor.
    EXPECT_EQ((Angle(90) / 0).dAngle, 0);
    EXPECT_EQ((Angle(0) / 0).dAngle, 0);
    EXPECT_EQ((Angle(90) * kInf).dAngle, 0);
    EXPECT_EQ(Angle(kNaN).dAngle, 0);
}

TEST(Polar, FieldsSettersAndArithmetic)
{
    Polar p;
    EXPECT_TRUE(p == Polar(0, 0, 0));
    Polar q(1, 190, -200);
    EXPECT_EQ(q.Py, 190); // constructor keeps the values
    // Unlike the constructor, the setters for the two angles wrap: 190 becomes -170 and -200
    // becomes 160. SetPx takes the number as it is, even a negative one.
    q.SetPy(190);
    EXPECT_EQ(q.GetPy(), -170);
    q.SetPz(-200);
    EXPECT_EQ(q.GetPz(), 160);
    q.SetPx(-5);
    EXPECT_EQ(q.GetPx(), -5);
    EXPECT_TRUE(Polar(1, 2, 3) + Polar(10, 170, 180) == Polar(11, 172, 183)); // not normalised
    EXPECT_TRUE(Polar(1, 2, 3) - Polar(1, 2, 4) == Polar(0, 0, -1));
    q.SetZero();
    EXPECT_TRUE(q == Polar());
    q.SetPy(kInf);
    EXPECT_EQ(q.Py, 0);
}

TEST(StreamForms, AnglePolarVectorLineCircle)
{
    EXPECT_EQ(Str(Angle(-45.5)), "-45.5");
    EXPECT_EQ(Str(Polar(1.5, -2, 3.25)), "(1.5 -2 3.25)");
    EXPECT_EQ(Str(Vector(1, 2.5, -3)), "(1 2.5 -3)");
    EXPECT_EQ(Str(Vector(1.0 / 3, 0, 0)), "(0.333333 0 0)");
    EXPECT_EQ(Str(Line(Vector(1, 2, 3), Vector(4, 5, 6))), "(1 2 3),(4 5 6)");
    // Circle writes its centre with commas and puts two spaces before the radius, while Vector
    // separates with single spaces. The strings are compared whole, so any change in spacing fails
    // here.
    EXPECT_EQ(Str(Circle(Vector(1, -2, 0.5), 3)), "(1,-2,0.5)  3");
    // The stream's own formatting is used, nothing is set.
    std::ostringstream os;
    // With two significant digits 1.234 prints as 1.2 and 12.345 as 12. An operator that set its
    // own precision would break this expectation.
    os.precision(2);
    os << Vector(1.234, 0, 0) << " " << Angle(12.345);
    EXPECT_EQ(os.str(), "(1.2 0 0) 12");
}

// ---------------------------------------------------------------- Vector

TEST(Vector, XYAngleCases)
{
    struct Case {
        double x, y, expected;
    } cases[] = {
        {-1, 0, -180}, {0, 0, 0}, {0, -2, -90}, {0, 3, 90}, {1, 1, 45}, {-1, 1, 135}, {-1, -1, -135}, {2, 0, 0}};
    // The z value of 5 is there to show that it has no influence on the angle in the xy plane.
    for (const Case& c : cases) EXPECT_NEAR(Vector(c.x, c.y, 5).GetXYAngle(), c.expected, 1e-5) << c.x << " " << c.y;
    EXPECT_EQ(Vector(-1, 0, 0).GetXYAngle(), -180); // exactly, never +180
    // A vector along z has no direction in the xy plane; the angle is then 0 by convention.
    EXPECT_EQ(Vector(0, 0, 5).GetXYAngle(), 0);
}

TEST(Vector, ZAngleAndMod)
{
    EXPECT_EQ(Vector(0, 0, 0).GetZAngle(), 0);
    EXPECT_NEAR(Vector(0, 0, 2).GetZAngle(), 90, 1e-5);
    EXPECT_NEAR(Vector(1, 0, -1).GetZAngle(), -45, 1e-5);
    // 9 + 16 + 144 = 169, whose root is exactly 13, so no tolerance is needed.
    EXPECT_EQ(Vector(3, 4, 12).GetMod(), 13);
    // A tiny vertical vector whose square underflows must not give NaN.
    EXPECT_TRUE(std::isfinite(Vector(0, 0, 1e-160).GetZAngle()));
}

TEST(Vector, VerticalVector)
{
    // The result has length 1, lies in the xy plane and is the vector's xy direction turned by +90
    // degrees: (0, 5, 7) gives (-1, 0, 0). A vector along z counts as having xy angle 0 and so
    // gives (0, 1, 0), but the zero vector gives exactly zero.
    ExpectVec(Vector(2, 0, 0).GetVerticalVector(), 0, 1, 0);
    ExpectVec(Vector(0, 0, 3).GetVerticalVector(), 0, 1, 0);
    ExpectVec(Vector(0, 0, 0).GetVerticalVector(), 0, 0, 0, 0);
    ExpectVec(Vector(0, 5, 7).GetVerticalVector(), -1, 0, 0);
}

TEST(Vector, SetMod)
{
    Vector v(3, 4, 0);
    v.SetMod(10);
    ExpectVec(v, 6, 8, 0, 1e-12);
    // A negative length reverses the direction: (6, 8, 0) becomes (-3, -4, 0). Setting 0
    // afterwards loses the direction for good, so a later SetMod can't bring it back.
    v.SetMod(-5);
    ExpectVec(v, -3, -4, 0, 1e-12);
    v.SetMod(0);
    EXPECT_TRUE(v == Vector(0, 0, 0));
    Vector zero;
    zero.SetMod(2); // no direction to keep: stays zero
    EXPECT_TRUE(zero == Vector(0, 0, 0));
}

TEST(Vector, ArithmeticAndDivisionByZero)
{
    EXPECT_TRUE(Vector(1, 2, 3) + Vector(1, 1, 1) == Vector(2, 3, 4));
    EXPECT_TRUE(Vector(1, 2, 3) - Vector(1, 1, 1) == Vector(0, 1, 2));
    EXPECT_TRUE(Vector(1, 2, 3) * 2 == Vector(2, 4, 6));
    EXPECT_TRUE(Vector(2, 4, 6) / 2 == Vector(1, 2, 3));
    // Dividing by zero yields the zero vector rather than infinities. The next line shows that ==
    // has no tolerance: a difference of 1e-7 in one component is enough.
    EXPECT_TRUE(Vector(2, 4, 6) / 0 == Vector(0, 0, 0));
    EXPECT_FALSE(Vector(1, 2, 3) == Vector(1, 2, 3.0000001));
    Vector a;
    // 4 - 10 + 18 = 12. The object called on is the zero vector, so the results here come from the
    // arguments and not from it.
    EXPECT_EQ(a.DotMultiply(Vector(1, 2, 3), Vector(4, -5, 6)), 12);
    EXPECT_TRUE(a.TwoPointMakeVector(Vector(1, 1, 1), Vector(4, 5, 6)) == Vector(3, 4, 5));
    // The arguments are length, angle in the xy plane and elevation. For (2, 0, 30) the flat part
    // is 2 cos 30 = sqrt(3) and the height is 2 sin 30 = 1.
    ExpectVec(a.DistAndDirectionMakeVector(2, 90, 0), 0, 2, 0);
    ExpectVec(a.DistAndDirectionMakeVector(2, 0, 30), std::sqrt(3.0), 0, 1);
}

TEST(Vector, Parallel)
{
    // The zero vector counts as parallel, and so does an opposite direction. The last case shows
    // how strict the test is: a sideways part of 1e-12 already makes two vectors not parallel.
    EXPECT_TRUE(Vector(1, 2, 3).IsVectorParallel(Vector(0, 0, 0)));
    EXPECT_TRUE(Vector(1, 2, 3).IsVectorParallel(Vector(-2, -4, -6)));
    EXPECT_FALSE(Vector(1, 0, 0).IsVectorParallel(Vector(1, 1e-12, 0)));
}

TEST(Vector, SidePredicatesAndBetween)
{
    Vector v;
    Vector s(1, 1, 1), t(0, 0, 0);
    EXPECT_TRUE(v.IsSourceFrontTarget(s, t));
    EXPECT_FALSE(v.IsSourceBehindTarget(s, t));
    EXPECT_TRUE(v.IsSourceLeftTarget(s, t));
    EXPECT_FALSE(v.IsSourceRightTarget(s, t));
    EXPECT_TRUE(v.IsSourceOverTarget(s, t));
    EXPECT_FALSE(v.IsSourceBelowTarget(s, t));
    EXPECT_FALSE(v.IsSourceFrontTarget(s, s)); // strict

    // The point must lie strictly inside the xy rectangle spanned by source and target, in
    // whichever order the corners come; z is ignored. A point on the edge, such as (4, 2, 0),
    // fails. When both corners share a y, as in the third row, the rectangle is empty and nothing
    // lies between.
    struct Case {
        Vector src, tgt, pt;
        bool expected;
    } cases[] = {
        {Vector(0, 0, 0), Vector(4, 4, 0), Vector(2, 2, 9), true},
        {Vector(0, 0, 0), Vector(4, 4, 0), Vector(2, 0, 0), false},
        {Vector(0, 0, 0), Vector(4, 0, 0), Vector(2, 0, 0), false},
        {Vector(4, 4, 0), Vector(0, 0, 0), Vector(1, 3, 0), true},
        {Vector(0, 4, 0), Vector(4, 0, 0), Vector(1, 3, 0), true},
        {Vector(0, 0, 0), Vector(4, 4, 0), Vector(4, 2, 0), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(v.IsPointBetweenSourceAndTarget(c.src, c.tgt, c.pt), c.expected) << c.pt;
}

// ---------------------------------------------------------------- Line and Circle

TEST(Line, ConstructionEqualityParallel)
{
    Line l(Vector(1, 2, 3), Vector(4, 5, 6));
    EXPECT_TRUE(l.GetvPoint() == Vector(1, 2, 3));
    EXPECT_TRUE(l.GetvVector() == Vector(4, 5, 6));
    Line m;
    EXPECT_TRUE(m.vPoint == Vector(0, 0, 0) && m.vVector == Vector(0, 0, 0));
    m = l;
    EXPECT_TRUE(m == l);
    m.SetvPoint(Vector(9, 9, 9));
    EXPECT_FALSE(m == l);
    // Moving the point makes the lines unequal but keeps them parallel, since only the direction
    // vectors are compared. Changing the direction to (4, 5, 6.5) ends that too.
    EXPECT_TRUE(m.IsLineParallel(l));
    m.SetvVector(Vector(4, 5, 6.5));
    EXPECT_FALSE(m.IsLineParallel(l));
}

TEST(Circle, PointTests)
{
    Circle c(Vector(0, 0, 0), 1);
    struct Case {
        Vector p;
        bool in, on, out;
    } cases[] = {
        {Vector(1, 0, 0), false, true, false},   {Vector(0.5, 0, 0), true, false, false},
        {Vector(2, 0, 0), false, false, true},   {Vector(0, -1, 7), false, true, false},
        {Vector(0, 0, 100), true, false, false}, // z is ignored
    };
    // In each row exactly one of the three predicates is true. The points on the circle are at
    // distance exactly 1, so rounding doesn't blur the boundary.
    for (const Case& k : cases) {
        EXPECT_EQ(c.IsPointInCircle(k.p, c), k.in) << k.p;
        EXPECT_EQ(c.IsPointOnCircle(k.p, c), k.on) << k.p;
        EXPECT_EQ(c.IsPointOutOfCircle(k.p, c), k.out) << k.p;
    }
    // The argument circle counts, not the one called on.
    EXPECT_TRUE(Circle().IsPointInCircle(Vector(0.5, 0, 0), c));
    Circle d;
    d = c;
    EXPECT_TRUE(d == c);
    d.SetdRadius(2);
    EXPECT_FALSE(d == c);
    EXPECT_EQ(d.GetdRadius(), 2);
}

TEST(Circle, IntersectionCounts)
{
    Circle c(Vector(0, 0, 0), 1);
    Vector p1, p2;
    // The base point lies halfway between the centres at x = 0.5, and the half chord is sqrt(1 -
    // 0.25) = sqrt(3) / 2. For this pair the first output is the one with positive y.
    EXPECT_EQ(c.GetIntersection(Circle(Vector(1, 0, 0), 1), p1, p2), 2);
    ExpectVec(p1, 0.5, std::sqrt(3.0) / 2, 0);
    ExpectVec(p2, 0.5, -std::sqrt(3.0) / 2, 0);
    EXPECT_EQ(c.GetIntersection(Circle(Vector(2, 0, 0), 1), p1, p2), 1);
    ExpectVec(p1, 1, 0, 0, 0);
    ExpectVec(p2, 1, 0, 0, 0);
    // With no intersection the outputs are still written: (1 - 1 + 25) / (2 * 5) = 2.5 along the
    // line of centres. Callers must go by the returned count, not by whether the points changed.
    EXPECT_EQ(c.GetIntersection(Circle(Vector(5, 0, 0), 1), p1, p2), 0);
    ExpectVec(p1, 2.5, 0, 0); // the base point
    ExpectVec(p2, 2.5, 0, 0);
}

TEST(Circle, CoincidentCentresGiveNoIntersection)
{
    Circle c(Vector(1, 2, 3), 1);
    Vector p1(9, 9, 9), p2(9, 9, 9);
    // The centres differ only in z, so their distance in the xy plane is 0 and there is no
    // direction to divide by. Both outputs take the argument circle's centre, replacing the nines.
    EXPECT_EQ(c.GetIntersection(Circle(Vector(1, 2, 0), 2), p1, p2), 0);
    EXPECT_TRUE(p1 == Vector(1, 2, 0));
    EXPECT_TRUE(p2 == Vector(1, 2, 0));
}

// ---------------------------------------------------------------- Geometry

TEST(Geometry, PolarVectorConversions)
{
    Geometry g;
    ExpectVec(g.ChangePolarToVector(Polar(2, 90, 0)), 0, 2, 0);
    ExpectVec(g.ChangePolarToVector(Polar(2, 0, 90)), 0, 0, 2);
    Polar p = g.ChangeVectorToPolar(Vector(-1, 0, 0));
    EXPECT_EQ(p.Px, 1);
    // The xy angle follows Vector::GetXYAngle, so the negative x axis is -180 here too, not +180.
    EXPECT_EQ(p.Py, -180);
    EXPECT_EQ(p.Pz, 0);
    Polar z = g.ChangeVectorToPolar(Vector(0, 0, 0));
    EXPECT_TRUE(z == Polar(0, 0, 0));
    // The angles come near the jump at 180 and the pole at 90 without reaching them. The
    // comparison below is a plain difference, so a result that flipped from 180 to -180 would be
    // off by 360.
    const Polar round[] = {Polar(3, 45, 10), Polar(1.5, -170, -30), Polar(20, 179, 0.5), Polar(0.2, 0, 89)};
    for (const Polar& q : round) {
        Polar back = g.ChangeVectorToPolar(g.ChangePolarToVector(q));
        EXPECT_NEAR(back.Px, q.Px, 1e-9);
        EXPECT_NEAR(back.Py, q.Py, 1e-5); // the eight-digit pi against the library's atan
        EXPECT_NEAR(back.Pz, q.Pz, 1e-5);
    }
    EXPECT_NEAR(g.GetDistance(Vector(1, 1, 1), Vector(4, 5, 13)), 13, 1e-12);
}

TEST(Geometry, LinesFootPointIntersection)
{
    Geometry g;
    Line l = g.MakeLineWithTwoVec(Vector(-15, 0, 0), Vector(-10, 2, 0));
    EXPECT_TRUE(l.vPoint == Vector(-15, 0, 0));
    EXPECT_TRUE(l.vVector == Vector(5, 2, 0));

    Line x(Vector(0, 0, 0), Vector(2, 0, 0));
    ExpectVec(g.GetFootPointToLine(Vector(0, 5, 0), x), 0, 0, 0);
    // The dot product 6 over the squared length 4 gives 1.5, and 1.5 * (2, 0, 0) is (3, 0, 0). The
    // direction needn't have length 1, and the foot may lie past its end.
    ExpectVec(g.GetFootPointToLine(Vector(3, 5, 0), x), 3, 0, 0);
    ExpectVec(g.GetFootPointToLine(Vector(1, 1, 1), Line(Vector(0, 0, 0), Vector(0, 0, 4))), 0, 0, 1);
    // A line without direction: its point.
    EXPECT_TRUE(g.GetFootPointToLine(Vector(3, 5, 0), Line(Vector(1, 2, 3), Vector(0, 0, 0))) == Vector(1, 2, 3));

    ExpectVec(g.GetIntersectionPoint(Line(Vector(0, 0, 0), Vector(1, 1, 0)), Line(Vector(2, 0, 0), Vector(0, 1, 0))),
              2, 2, 0);
    // The first line lies at z = 5, yet the result has z = 0: the lines are intersected in the xy
    // plane. That also keeps a real intersection apart from the marker, whose z is 1.
    ExpectVec(g.GetIntersectionPoint(Line(Vector(0, 3, 5), Vector(-1, 0, 0)), Line(Vector(1, 0, 0), Vector(0, 2, 0))),
              1, 3, 0);
    // Parallel lines and a zero direction give the marker (0, 0, 1).
    EXPECT_TRUE(g.GetIntersectionPoint(Line(Vector(0, 0, 0), Vector(1, 0, 0)), Line(Vector(0, 1, 0), Vector(1, 0, 0))) ==
                Vector(0, 0, 1));
    EXPECT_TRUE(g.GetIntersectionPoint(Line(Vector(0, 0, 0), Vector(0, 0, 0)), Line(Vector(0, 1, 0), Vector(1, 0, 0))) ==
                Vector(0, 0, 1));
}

TEST(Geometry, LineToCircle)
{
    Geometry g;
    Circle unit(Vector(0, 0, 0), 1);
    Vector a(7, 7, 7), b(7, 7, 7);
    {
        // The function prints its discriminant, and the text is part of what is tested. Here a =
        // 1, b = -4 and c = 3, so it is 16 - 12 = 4; in the miss below c = 7 and it is 16 - 28 =
        // -12.
        CoutCapture out;
        EXPECT_TRUE(g.GetIntersectionLineToCircle(Line(Vector(-2, 0, 0), Vector(1, 0, 0)), unit, a, b));
        EXPECT_EQ(out.Text(), "the dJudge is:   4\n");
    }
    // The first output is the point met first when following the line's direction.
    ExpectVec(a, -1, 0, 0);
    ExpectVec(b, 1, 0, 0);
    // The sevens are restored so that a write in the failing case would show.
    a = Vector(7, 7, 7);
    b = a;
    {
        CoutCapture out;
        EXPECT_FALSE(g.GetIntersectionLineToCircle(Line(Vector(-2, 2, 0), Vector(1, 0, 0)), unit, a, b));
        EXPECT_EQ(out.Text(), "the dJudge is:   -12\n");
    }
    EXPECT_TRUE(a == Vector(7, 7, 7) && b == Vector(7, 7, 7));
    {
        CoutCapture out; // tangent line: both points coincide
        // With direction (2, 0, 0) the discriminant is 64 - 64 = 0, and that still counts as a
        // hit. The line's z of 3 doesn't reach the results.
        EXPECT_TRUE(g.GetIntersectionLineToCircle(Line(Vector(-2, 1, 3), Vector(2, 0, 0)), unit, a, b));
    }
    ExpectVec(a, 0, 1, 0);
    ExpectVec(b, 0, 1, 0);
    a = Vector(7, 7, 7);
    {
        CoutCapture out; // no direction: false, untouched
        EXPECT_FALSE(g.GetIntersectionLineToCircle(Line(Vector(1, 0, 0), Vector(0, 0, 0)), unit, a, b));
        // The printed 0 looks like a tangent, so the sign of the discriminant alone can't decide;
        // a zero direction must be refused separately.
        EXPECT_EQ(out.Text(), "the dJudge is:   0\n");
    }
    EXPECT_TRUE(a == Vector(7, 7, 7));
}

TEST(Geometry, TangentsFromAnOutsidePoint)
{
    Geometry g;
    Line l1, l2;
    CoutCapture out;
    // The direction to the centre is (-2, 0, 0) at -180 degrees, and asin(1 / 2) is 30. So the
    // tangents point at -150 and at -210, which is the same as 150. Their length stays 2, the
    // distance to the centre, not to the touching point.
    EXPECT_TRUE(g.GetTangentToCircle(Vector(2, 0, 0), Circle(Vector(0, 0, 0), 1), l1, l2));
    std::string text = out.Text();
    EXPECT_EQ(text.substr(0, text.find("the aRelativeAngle is: ")),
              "the line's vVector is: (-2 0 0)\nthe aDirectAngle is: -180\n");
    EXPECT_NE(text.find("the aRelativeAngle is: 30"), std::string::npos) << text;
    EXPECT_TRUE(l1.vPoint == Vector(2, 0, 0));
    EXPECT_TRUE(l2.vPoint == Vector(2, 0, 0));
    // (-2, 0, 0) turned by +30 and by -30 degrees, length kept.
    ExpectVec(l1.vVector, 2 * std::cos(-150 * pi / 180), 2 * std::sin(-150 * pi / 180), 0);
    ExpectVec(l2.vVector, 2 * std::cos(150 * pi / 180), 2 * std::sin(150 * pi / 180), 0);
}

TEST(Geometry, TangentOnAndInsideTheCircle)
{
    Geometry g;
    // The fives mark both lines so that the inside case, which has no tangent, can be seen to
    // leave l1 alone.
    Line l1(Vector(5, 5, 5), Vector(5, 5, 5)), l2 = l1;
    {
        CoutCapture out;
        EXPECT_FALSE(g.GetTangentToCircle(Vector(0.5, 0, 0), Circle(Vector(0, 0, 0), 1), l1, l2));
        EXPECT_EQ(out.Text(), "the line's vVector is: (-0.5 0 0)\nthe aDirectAngle is: -180\n");
    }
    EXPECT_TRUE(l1.vPoint == Vector(5, 5, 5));
    {
        CoutCapture out;
        EXPECT_TRUE(g.GetTangentToCircle(Vector(0, 1, 0), Circle(Vector(0, 0, 0), 1), l1, l2));
        EXPECT_EQ(out.Text().find("aRelativeAngle"), std::string::npos);
    }
    // Direction (0, -1, 0) turned by 90 degrees: along +x.
    EXPECT_TRUE(l1 == l2);
    EXPECT_TRUE(l1.vPoint == Vector(0, 1, 0));
    ExpectVec(l1.vVector, 1, 0, 0);
    {
        CoutCapture out; // point at the centre of a zero circle: no tangent
        // The call before this one wrote l1, so it is marked afresh.
        l1 = Line(Vector(5, 5, 5), Vector(5, 5, 5));
        EXPECT_FALSE(g.GetTangentToCircle(Vector(1, 1, 0), Circle(Vector(1, 1, 0), 0), l1, l2));
    }
    EXPECT_TRUE(l1.vPoint == Vector(5, 5, 5));
}

TEST(Geometry, ProjectionRotationTriangleRereference)
{
    Geometry g;
    EXPECT_NEAR(g.GetProjectionDistance(Vector(0, 0, 0), Vector(2, 0, 0), Vector(1, 5, 0)), 1, 1e-12);
    // The distance is signed: a point behind the first one, seen along the direction to the
    // second, gives a negative value. When both points coincide there is no direction and the
    // result is 0.
    EXPECT_NEAR(g.GetProjectionDistance(Vector(0, 0, 0), Vector(2, 0, 0), Vector(-3, 5, 0)), -3, 1e-12);
    EXPECT_EQ(g.GetProjectionDistance(Vector(1, 1, 1), Vector(1, 1, 1), Vector(-3, 5, 0)), 0);

    ExpectVec(g.MakeVectorFromVectorAndAngle(Vector(2, 0, 0), 90), 0, 2, 0);
    // The rotation is about the z axis, so the z part of 1 stays while x turns from 1 to -1.
    ExpectVec(g.MakeVectorFromVectorAndAngle(Vector(1, 0, 1), 180), -1, 0, 1);
    Line r = g.MakeLineFromLineAndAngle(Line(Vector(1, 1, 0), Vector(0, 3, 0)), -90);
    EXPECT_TRUE(r.vPoint == Vector(1, 1, 0));
    ExpectVec(r.vVector, 3, 0, 0);

    double h = -1;
    // For sides 5, 5 and 6 the foot is at (25 - 25 + 36) / 12 = 3 along the third side and the
    // height is 4. Starting h at -1 proves that it is written.
    EXPECT_NEAR(g.GetDistToPointA(5, 5, 6, h), 3, 1e-6);
    EXPECT_NEAR(h, 4, 1e-6);
    h = -1;
    EXPECT_EQ(g.GetDistToPointA(0, 5, 6, h), 0); // zero side
    EXPECT_EQ(h, 0);
    h = -1;
    // (1 - 100 + 1) / 2 = -49 is returned as it is, but the squared height would be negative, so
    // the height becomes 0 instead of NaN.
    EXPECT_NEAR(g.GetDistToPointA(1, 10, 1, h), -49, 1e-9); // no such triangle: height 0
    EXPECT_NEAR(h, 0, 1e-6);

    // The point at (1, 0, 0) from a viewer at (0, 0, 0), re-referenced to a viewer at (-1, 0, 0).
    Polar p = g.ChangeCalPolarGivePos(Polar(1, 0, 0), Vector(0, 0, 0), Vector(-1, 0, 0));
    EXPECT_NEAR(p.Px, 0, 1e-9);
    // Polar (1, 90, 0) is the offset (0, 1, 0); together with (2, 0, 0) it makes (2, 1, 0), at
    // distance sqrt(5) and about 26.57 degrees.
    Polar q = g.ChangeCalPolarGivePos(Polar(1, 90, 0), Vector(0, 0, 0), Vector(2, 0, 0));
    EXPECT_NEAR(q.Px, std::sqrt(5.0), 1e-6);
    EXPECT_NEAR(q.Py, std::atan2(1.0, 2.0) * 180 / pi, 1e-5);
}

TEST(Geometry, DegenerateInputsStayFinite)
{
    Geometry g;
    Vector p1, p2;
    // A default Line has a zero direction. The checks in this test ask only for finite results, so
    // they hold even if a fallback value is changed; the exact fallbacks are pinned in other
    // tests.
    EXPECT_TRUE(Finite(g.GetFootPointToLine(Vector(1, 1, 1), Line())));
    Circle(Vector(0, 0, 0), 0).GetIntersection(Circle(Vector(0, 0, 0), 0), p1, p2);
    EXPECT_TRUE(Finite(p1) && Finite(p2));
    double h = 0;
    EXPECT_TRUE(std::isfinite(g.GetDistToPointA(1, 1, 0, h)) && std::isfinite(h));
    EXPECT_TRUE(Finite(Vector(1, 1, 1) / 0));
    Vector v;
    v.SetMod(3);
    EXPECT_TRUE(Finite(v));
}

} // namespace
