// Geometry value types (Angle, Polar, Vector), figures (Line, Circle) and the
// stateless construction class Geometry with its global instance.
// Lengths are metres, angles degrees; radians only inside maths-library calls.
#ifndef GEOMETRY_H
#define GEOMETRY_H

#include <ostream>

// The constant used for every degree/radian conversion in the system.
const double pi = 3.1415926;

// Brings an angle in degrees into [-180, 180] exactly as the loop
// "while above 180 subtract 360, then while below -180 add 360" would,
// without looping: huge values are reduced with fmod first, and an infinite
// or NaN angle gives 0. 180 and -180 are both kept as they are.
double NormalizeDegrees(double dAng);

// An angle in degrees kept within one turn by its arithmetic.
class Angle {
public:
    double dAngle;

    Angle();
    Angle(double dAng);
    Angle(const Angle& other) = default;

    // Normalises the argument in place; this object is not touched.
    void ChangeTheAngleIn180(Angle& obj_Ang) const;

    Angle operator+(Angle obj_Ang) const;
    Angle operator-(Angle obj_Ang) const;
    Angle operator*(double dAng) const;
    Angle operator/(double dAng) const;
    void operator=(Angle obj_Ang);
    bool operator==(Angle obj_Ang) const;

    double GetdAngle() const;
    void SetdAngle(double dSetValue); // stores unchanged
};

std::ostream& operator<<(std::ostream& os, Angle ang);

// A seen object or any spherical triple: distance, horizontal angle, vertical angle.
class Polar {
public:
    double Px; // distance, metres
    double Py; // horizontal angle, degrees
    double Pz; // vertical angle, degrees

    Polar();
    Polar(double x, double y, double z);
    Polar(const Polar& other) = default;

    void SetZero();
    void operator=(const Polar& p);
    bool operator==(const Polar& p) const;
    Polar operator+(const Polar& p) const;
    Polar operator-(const Polar& p) const;

    double GetPx() const;
    double GetPy() const;
    double GetPz() const;
    void SetPx(double dSetValue);
    void SetPy(double dSetValue); // normalised
    void SetPz(double dSetValue); // normalised
};

std::ostream& operator<<(std::ostream& os, const Polar& p);

// A 3-D point or displacement, metres.
class Vector {
public:
    double Vx;
    double Vy;
    double Vz;

    Vector();
    Vector(double x, double y, double z);
    Vector(const Vector& other) = default;

    void operator=(const Vector& v);
    bool operator==(const Vector& v) const;
    Vector operator+(const Vector& v) const;
    Vector operator-(const Vector& v) const;
    Vector operator*(double f) const;
    Vector operator/(double f) const;

    // These do not read the object; they may be called on any Vector.
    static double DotMultiply(const Vector& vector1, const Vector& vector2);
    static Vector TwoPointMakeVector(Vector sourcePos, Vector targetPos);
    static Vector DistAndDirectionMakeVector(double dDist, double dXYAngle, double dZAngle);
    static bool IsSourceFrontTarget(Vector vSource, Vector vTarget);
    static bool IsSourceBehindTarget(Vector vSource, Vector vTarget);
    static bool IsSourceLeftTarget(Vector vSource, Vector vTarget);
    static bool IsSourceRightTarget(Vector vSource, Vector vTarget);
    static bool IsSourceOverTarget(Vector vSource, Vector vTarget);
    static bool IsSourceBelowTarget(Vector vSource, Vector vTarget);
    static bool IsPointBetweenSourceAndTarget(Vector vSource, Vector vTarget, Vector vPoint);

    bool IsVectorParallel(Vector vector) const;
    double GetMod() const;
    double GetXYAngle() const;
    double GetZAngle() const;
    Vector GetVerticalVector() const;
    void SetMod(double mod);

    double GetVx() const;
    double GetVy() const;
    double GetVz() const;
    void SetVx(double dSetValue);
    void SetVy(double dSetValue);
    void SetVz(double dSetValue);

private:
    static double square(double x);
};

std::ostream& operator<<(std::ostream& os, const Vector& v);

// The line vPoint + t * vVector.
class Line {
public:
    Vector vVector; // direction (any length)
    Vector vPoint;  // a point on the line

    Line();
    Line(Vector V1, Vector V2); // point first, direction second
    Line(const Line& other) = default;

    void operator=(Line line);
    bool operator==(Line line) const;
    bool IsLineParallel(Line line) const;

    Vector GetvVector() const;
    Vector GetvPoint() const;
    void SetvVector(Vector vValue);
    void SetvPoint(Vector vValue);
};

std::ostream& operator<<(std::ostream& os, const Line& line);

// A circle in the XY plane (the centre's z is carried but ignored by the tests).
class Circle {
public:
    Circle();
    Circle(Vector vCenterValue, double dRadiusValue);
    Circle(const Circle& other) = default;

    void operator=(Circle cTarget);
    bool operator==(Circle cTarget) const;

    // These test against the argument circle, not this one.
    static bool IsPointInCircle(Vector vPoint, Circle circle);
    static bool IsPointOnCircle(Vector vPoint, Circle circle);
    static bool IsPointOutOfCircle(Vector vPoint, Circle circle);

    // Intersection of this circle with another: 0 none, 1 touching, 2 crossing.
    int GetIntersection(Circle circle, Vector& vPoint1, Vector& vPoint2) const;

    Vector GetvCenter() const;
    double GetdRadius() const;
    void SetvCenter(Vector vSetValue);
    void SetdRadius(double dSetValue);

private:
    Vector vCenter;
    double dRadius;
    static double square(double x);
};

std::ostream& operator<<(std::ostream& os, const Circle& circle);

// Stateless constructions on points, polar triples, lines and circles.
class Geometry {
public:
    Geometry();
    ~Geometry();

    Vector ChangePolarToVector(Polar obj_Pol) const;
    Polar ChangeVectorToPolar(Vector objVec) const;
    double GetDistance(Vector sourcePos, Vector targetPos) const;
    Line MakeLineWithTwoVec(Vector sourcePos, Vector targetPos) const;
    // Crossing point in the XY plane; (0, 0, 1) for parallel lines.
    Vector GetIntersectionPoint(Line objLine1, Line objLine2) const;
    Vector GetFootPointToLine(Vector objVec, Line objLine) const;
    bool GetIntersectionLineToCircle(Line line, Circle circle, Vector& vFirstIntersection,
                                     Vector& vSecondIntersection) const;
    bool GetTangentToCircle(Vector vMarkPoint, Circle circle, Line& lFirstTangentLine,
                            Line& lSecondTangentLine) const;
    double GetProjectionDistance(Vector vPoint1, Vector vPoint2, Vector vPoint3) const;
    Vector MakeVectorFromVectorAndAngle(Vector vMarkVector, double dMarkAngle) const;
    Line MakeLineFromLineAndAngle(Line lMarkLine, double dMarkAngle) const;
    double GetDistToPointA(double dDistA, double dDistB, double dDistC, double& dHeight) const;
    Polar ChangeCalPolarGivePos(Polar pCalPol, Vector vRelPos, Vector vPosGiven) const;

private:
    static double square(double x);
};

extern Geometry geometry;

#endif
