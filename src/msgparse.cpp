// Perceptor message parser. Every perceptor is located by a plain substring
// search over the whole message; numbers are read in place, without copies.
#include "msgparse.h"

#include <climits>
#include <cmath>
#include <cstring>

using namespace std;

namespace {

const size_t npos = string::npos;

// Perceptor names of the 22 hinge joints, index = JointID.
const char* const kJointPerceptorNames[JID_UNKNOW] = {
    "hj1",  "hj2",  "laj1", "raj1", "laj2", "raj2", "laj3", "raj3", "laj4", "raj4", "llj1",
    "rlj1", "llj2", "rlj2", "llj3", "rlj3", "llj4", "rlj4", "llj5", "rlj5", "llj6", "rlj6"};

const string kFlagNames[8] = {"F1L", "G1L", "G2L", "F2L", "F1R", "G1R", "G2R", "F2R"};
const string kBallName = "B";
const string kLeftFoot = "lf";
const string kRightFoot = "rf";

// Bounds of the word starting at or after iFrom, delimited as GetString does,
// without copying it. False when there is none.
bool WordBounds(const string& s, size_t iFrom, size_t& iBegin, size_t& iEnd)
{
    const size_t n = s.size();
    size_t i = iFrom;
    while (i < n && (s[i] == '(' || s[i] == ')' || s[i] == ' ')) ++i;
    if (i >= n) return false;
    size_t e = i;
    while (e < n && s[e] != ')' && s[e] != ' ') ++e;
    iBegin = i;
    iEnd = e;
    return true;
}

bool WordEquals(const string& s, size_t iBegin, size_t iEnd, const string& sWord)
{
    return iEnd - iBegin == sWord.size() && s.compare(iBegin, iEnd - iBegin, sWord) == 0;
}

// First occurrence of key in s at or after iFrom, as std::string::find gives
// it. The scan runs on the key's first character that is not a parenthesis or
// blank: those two are everywhere in a message, the letters are rare.
size_t FindN(const string& s, const char* key, size_t keyLen, size_t iFrom)
{
    const size_t n = s.size();
    if (iFrom > n || keyLen > n - iFrom) return npos;
    if (keyLen == 0) return iFrom;
    size_t a = 0;
    while (a + 1 < keyLen && (key[a] == '(' || key[a] == ')' || key[a] == ' ')) ++a;
    const char* data = s.data();
    const char* p = data + iFrom + a;
    const char* last = data + (n - keyLen) + a; // last possible anchor position
    while (p <= last) {
        p = static_cast<const char*>(memchr(p, key[a], static_cast<size_t>(last - p) + 1));
        if (!p) return npos;
        const char* start = p - a;
        size_t i = 0;
        while (i < keyLen && start[i] == key[i]) ++i;
        if (i == keyLen) return static_cast<size_t>(start - data);
        ++p;
    }
    return npos;
}

size_t Find(const string& s, const string& key, size_t iFrom = 0) { return FindN(s, key.data(), key.size(), iFrom); }

size_t Find(const string& s, const char* key, size_t iFrom = 0) { return FindN(s, key, strlen(key), iFrom); }

// Position arithmetic on a found key: a start beyond the text reads nothing.
int ToPos(size_t i) { return i > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(i); }

// The first occurrence of every joint perceptor name of kJointPerceptorNames
// in one pass, each as Find would give it (npos when absent). Every name has
// its 'j' at a fixed offset (1 in "hj1", 2 in "laj1"), so each occurrence of a
// name is seen at one of the message's few 'j' characters, in order.
void FindJointNames(const string& s, size_t aPos[JID_UNKNOW])
{
    for (int i = 0; i < JID_UNKNOW; ++i) aPos[i] = npos;
    const char* data = s.data();
    const size_t n = s.size();
    int iLeft = JID_UNKNOW;
    size_t q = 0;
    while (iLeft > 0 && q + 1 < n) {
        const void* pJ = memchr(data + q, 'j', n - 1 - q); // a 'j' with a character after it
        if (!pJ) break;
        q = static_cast<size_t>(static_cast<const char*>(pJ) - data);
        for (int i = 0; i < JID_UNKNOW; ++i) {
            if (aPos[i] != npos) continue;
            const char* key = kJointPerceptorNames[i];
            const size_t a = key[1] == 'j' ? 1 : 2; // offset of the 'j' in the key
            if (q < a) continue;
            const char* start = data + q - a;
            if (start[a + 1] == key[a + 1] && start[0] == key[0] && (a == 1 || start[1] == key[1])) {
                aPos[i] = q - a;
                --iLeft;
            }
        }
        ++q;
    }
}

} // namespace

MsgParse::MsgParse()
    : m_dServerTime(0),
      m_dGameTime(0),
      m_iUnum(0),
      m_bIsLeft(true),
      m_sTeamName("PELK2013"),
      m_sOppTeamName("UNKNOWTEAM"),
      m_bToes(false),
      m_bThisCycleHaveSeeInfo(false),
      m_iLineNum(0)
{
    InitJoint();
}

void MsgParse::InitJoint()
{
    for (int i = 0; i < JID_UNKNOW; ++i) {
        m_HJ[i].ID = i;
        m_HJ[i].sPerceptorName = kJointPerceptorNames[i];
    }
    m_HJToe[0].sPerceptorName = "llj7";
    m_HJToe[1].sPerceptorName = "rlj7";
}

void MsgParse::SetTeamName(const string& stn) { m_sTeamName = stn; }

// ---------------------------------------------------------------- readers

bool MsgParse::IsNum(char c) { return c >= '0' && c <= '9'; }

bool MsgParse::IsNumHead(char c) { return IsNum(c) || c == '-'; }

bool MsgParse::IsIncludeInNum(char c) { return IsNum(c) || c == '.' || c == '-'; }

double MsgParse::StringToFloat(const string& sNum)
{
    return StringToFloat(sNum.data(), sNum.data() + sNum.size());
}

namespace {

// Weight of the first digit of a number with k digits before the point.
double StartWeight(size_t k)
{
    if (k == 0) return 0.1;
    double w = 1;
    for (size_t j = 0; j + 1 < k && std::isfinite(w); ++j) w *= 10;
    return w;
}

// The weights StringToFloat gives the digits one after the other (each the
// one before divided by 10), computed once by the same operations, so the
// sums are the same to the last bit; for up to kWeightedRows - 1 digits
// before the point and kWeightedDigits digits in all.
const size_t kWeightedRows = 24;
const size_t kWeightedDigits = 32;

const double* DigitWeights(size_t k)
{
    struct Table {
        double w[kWeightedRows][kWeightedDigits];
        Table()
        {
            for (size_t row = 0; row < kWeightedRows; ++row) {
                double v = StartWeight(row);
                for (size_t j = 0; j < kWeightedDigits; ++j) {
                    w[row][j] = v;
                    v /= 10;
                }
            }
        }
    };
    static const Table table;
    return k < kWeightedRows ? table.w[k] : nullptr;
}

} // namespace

double MsgParse::StringToFloat(const char* pBegin, const char* pEnd)
{
    if (pBegin >= pEnd) return 0;
    const size_t n = static_cast<size_t>(pEnd - pBegin);
    const void* pDot = memchr(pBegin, '.', n);
    const size_t d = pDot ? static_cast<size_t>(static_cast<const char*>(pDot) - pBegin) : n;
    const bool bNeg = pBegin[0] == '-';
    const size_t k = bNeg ? d - 1 : d; // characters before the point, sign not counted

    const char* pDigits = pBegin + (bNeg ? 1 : 0);
    double r = 0;
    const double* pWeights = DigitWeights(k);
    if (pWeights && static_cast<size_t>(pEnd - pDigits) <= kWeightedDigits) {
        // Usual numbers: the weights come from the table, no division per digit.
        size_t j = 0;
        for (const char* p = pDigits; p < pEnd; ++p) {
            if (*p == '.') continue;
            r += pWeights[j++] * (static_cast<unsigned char>(*p) - '0');
        }
    } else {
        double w = StartWeight(k);
        for (const char* p = pDigits; p < pEnd; ++p) {
            if (*p == '.') continue;
            r += w * (static_cast<unsigned char>(*p) - '0');
            w /= 10;
        }
    }
    r = bNeg ? -r : r;
    // A token of hundreds of digits would overflow; it reads as 0.
    return std::isfinite(r) ? r : 0;
}

double MsgParse::GetFloat(const string& sMsg, int& iStartPos, int& iEndPos)
{
    const size_t n = sMsg.size();
    const char* s = sMsg.data();
    if (iStartPos >= 0) {
        size_t i = static_cast<size_t>(iStartPos);
        while (i < n) {
            const void* pSpace = memchr(s + i, ' ', n - i);
            if (!pSpace) break;
            i = static_cast<size_t>(static_cast<const char*>(pSpace) - s) + 1;
            const char c = i < n ? s[i] : '\0';
            if (!IsNumHead(c)) continue;
            if (c == '-' && !(i + 1 < n && IsNum(s[i + 1]))) continue;
            size_t e = i;
            while (e + 1 < n && IsIncludeInNum(s[e + 1])) ++e;
            iEndPos = ToPos(e);
            const char cAfter = e + 1 < n ? s[e + 1] : '\0';
            if (cAfter == ' ' || cAfter == ')') {
                iStartPos = ToPos(i);
                return StringToFloat(s + i, s + e + 1);
            }
            i = e; // token stopped by another character (e.g. 1.5e-05): skip it
        }
    }
    iStartPos = -1;
    return 0;
}

string MsgParse::GetString(const string& sMsg, int& iStartPos, int& iEndPos)
{
    size_t b, e;
    if (iStartPos < 0 || !WordBounds(sMsg, static_cast<size_t>(iStartPos), b, e)) {
        iStartPos = -1;
        return string();
    }
    iStartPos = ToPos(b);
    iEndPos = ToPos(e);
    return sMsg.substr(b, e - b);
}

// Once a number is missing, none follows further on, so the rest read as 0
// and iStartPos stays -1.
Polar MsgParse::GetPolar(const string& sMsg, int& iStartPos, int& iEndPos)
{
    Polar result;
    result.Px = GetFloat(sMsg, iStartPos, iEndPos);
    if (iStartPos < 0) return result;
    iStartPos = iEndPos + 1;
    result.Py = GetFloat(sMsg, iStartPos, iEndPos);
    if (iStartPos < 0) return result;
    iStartPos = iEndPos + 1;
    result.Pz = GetFloat(sMsg, iStartPos, iEndPos);
    return result;
}

bool MsgParse::GetPolar(const string& sMsg, const string& FlagID, Polar& pResult)
{
    const string sKey = "(" + FlagID + " (pol"; // short: no heap allocation
    size_t p = Find(sMsg, sKey);
    if (p == npos) return false;
    int iStart = ToPos(p + 7), iEnd = iStart;
    pResult = GetPolar(sMsg, iStart, iEnd);
    return true;
}

// ---------------------------------------------------------------- perceptors

bool MsgParse::ParseServerTime(double& dServerTime)
{
    size_t p = Find(m_sMsg, "time (now");
    if (p == npos) return false;
    int iStart = ToPos(p), iEnd = iStart;
    dServerTime = GetFloat(m_sMsg, iStart, iEnd);
    return true;
}

bool MsgParse::ParseGameState(double& dGameTime, string& sPlayMode)
{
    size_t g = Find(m_sMsg, "(GS");
    if (g == npos) return false;
    size_t t = Find(m_sMsg, "(t ", g + 4);
    if (t == npos) return false;
    int iStart = ToPos(t), iEnd = iStart;
    dGameTime = GetFloat(m_sMsg, iStart, iEnd);
    size_t from = iStart >= 0 ? static_cast<size_t>(iEnd) + 1 : t + 3;
    size_t pm = Find(m_sMsg, "pm", from);
    if (pm == npos) return false;
    int iWordStart = ToPos(pm + 3), iWordEnd = iWordStart;
    sPlayMode = GetString(m_sMsg, iWordStart, iWordEnd);
    return true;
}

// A torso sensor's "TAG (n NAME) (x a b c)": its name and three numbers.
bool MsgParse::ParseTorsoSensor(const char* sTag, GyroInfo& sensor)
{
    const string sHead = string(sTag) + " (n";
    size_t g = Find(m_sMsg, sHead);
    if (g == npos) return false;
    int iStart = ToPos(g + sHead.size()), iEnd = iStart;
    sensor.sName = GetString(m_sMsg, iStart, iEnd);
    iStart = iEnd; // the numbers follow the name's delimiter
    Polar v = GetPolar(m_sMsg, iStart, iEnd);
    sensor.dx = v.Px;
    sensor.dy = v.Py;
    sensor.dz = v.Pz;
    sensor.dTime = m_dServerTime;
    return true;
}

bool MsgParse::ParseGyro(GyroInfo& gyro) { return ParseTorsoSensor("GYR", gyro); }

bool MsgParse::ParseAcc(GyroInfo& acc) { return ParseTorsoSensor("ACC", acc); }

void MsgParse::ClearSeeFlag()
{
    for (int i = 0; i < 11; ++i) {
        m_TeamMate[i].bCanSee = false;
        m_Opponent[i].bCanSee = false;
    }
    for (int i = 0; i < 8; ++i) m_PolFlagPos[i].bCanSee = false;
    m_PolBallPos.bCanSee = false;
}

bool MsgParse::ParseFlag(const string& sFlag, PolPosInfo& flag)
{
    if (!GetPolar(m_sMsg, sFlag, flag.PolPos)) return false;
    flag.dTime = m_dServerTime;
    flag.bCanSee = true;
    return true;
}

bool MsgParse::ParseBall(PolPosInfo& ball) { return ParseFlag(kBallName, ball); }

void MsgParse::ParseLines()
{
    static const char kKey[] = "(L (pol";
    const size_t keyLen = sizeof(kKey) - 1;
    m_iLineNum = 0;
    size_t p = FindN(m_sMsg, kKey, keyLen, 0);
    while (p != npos && m_iLineNum < kMaxLines) {
        int iStart = ToPos(p + keyLen), iEnd = iStart;
        const Polar a = GetPolar(m_sMsg, iStart, iEnd);
        if (iStart < 0) return;
        const size_t q = FindN(m_sMsg, "(pol", 4, static_cast<size_t>(iEnd));
        if (q == npos) return;
        iStart = ToPos(q + 4);
        const Polar b = GetPolar(m_sMsg, iStart, iEnd);
        if (iStart < 0) return;
        m_PolLine[m_iLineNum][0] = a;
        m_PolLine[m_iLineNum][1] = b;
        m_iLineNum++;
        p = FindN(m_sMsg, kKey, keyLen, static_cast<size_t>(iEnd));
    }
}

bool MsgParse::ParsePlayer()
{
    const string& s = m_sMsg;
    const size_t n = s.size();
    static const char kKey[] = "P (team";
    const size_t keyLen = sizeof(kKey) - 1;
    size_t p = FindN(s, kKey, keyLen, 0);
    if (p == npos) return false;
    while (p > 0 && p < n) {
        size_t next = p + keyLen; // always past this entry's key
        size_t wb = 0, we = 0;
        const bool bWord = WordBounds(s, p + 8, wb, we);
        if (bWord) next = we;
        size_t q = Find(s, "id", next);
        if (q != npos) {
            next = q + 2;
            int iStart = ToPos(q + 2), iEnd = iStart;
            double dNum = GetFloat(s, iStart, iEnd);
            if (iStart >= 0) next = static_cast<size_t>(iEnd) + 1;
            size_t pol = npos;
            if (dNum >= 1 && dNum < 12) pol = Find(s, "pol", next);
            if (pol != npos) {
                const int iNum = static_cast<int>(dNum);
                int iPolStart = ToPos(pol + 3), iPolEnd = iPolStart;
                Polar pos = GetPolar(s, iPolStart, iPolEnd);
                PolPosInfo* pRecord;
                if (bWord && WordEquals(s, wb, we, m_sTeamName)) {
                    pRecord = &m_TeamMate[iNum - 1];
                } else {
                    if (bWord)
                        m_sOppTeamName.assign(s, wb, we - wb);
                    else
                        m_sOppTeamName.clear();
                    pRecord = &m_Opponent[iNum - 1];
                }
                pRecord->PolPos = pos;
                pRecord->dTime = m_dServerTime;
                pRecord->bCanSee = true;
                if (static_cast<size_t>(iPolEnd) + 1 > next) next = static_cast<size_t>(iPolEnd) + 1;
            }
        }
        p = FindN(s, kKey, keyLen, next);
    }
    return true;
}

namespace {

// The angle of a hinge joint whose name was found at p.
bool ReadJointAngle(const string& s, size_t p, HJInfo& hj)
{
    if (p == npos) return false;
    size_t ax = Find(s, "ax", p + 6);
    if (ax == npos) return false;
    int iStart = ToPos(ax + 2), iEnd = iStart;
    hj.fAngle = MsgParse::GetFloat(s, iStart, iEnd);
    return true;
}

} // namespace

bool MsgParse::ParseHJ(const string& sJoint, HJInfo& hj)
{
    return ReadJointAngle(m_sMsg, Find(m_sMsg, sJoint), hj);
}

bool MsgParse::ParseUJ(const string& sEff, UJInfo& UJResult)
{
    size_t p = Find(m_sMsg, sEff);
    if (p == npos) return false;
    size_t ax1 = Find(m_sMsg, "ax1", p + 8);
    if (ax1 == npos) return false;
    int iStart = ToPos(ax1 + 3), iEnd = iStart;
    UJResult.fAngle1 = GetFloat(m_sMsg, iStart, iEnd);
    size_t from = iStart >= 0 ? static_cast<size_t>(iEnd) + 1 : ax1 + 3;
    size_t ax2 = Find(m_sMsg, "ax2", from);
    if (ax2 == npos) return false;
    iStart = ToPos(ax2 + 3);
    iEnd = iStart;
    UJResult.fAngle2 = GetFloat(m_sMsg, iStart, iEnd);
    return true;
}

namespace {

// Where a pressure point of a foot of the robot type with toes lies on a foot of the standard
// length (0.16 m, centred): the foot body's reported -0.06..0.06 m (0.1245 m long, readings
// with two decimals) becomes -0.0805..0.0445, the toe's -0.02..0.02 becomes 0.0445..0.0805.
// So the heel and the tip reach the edges of the standard foot (0.08), where falls are read.
double FootBodyToFoot(double y) { return -0.0805 + (y + 0.06) * (0.125 / 0.12); }
double ToeToFoot(double y) { return 0.0445 + (y + 0.02) * (0.036 / 0.04); }

} // namespace

bool MsgParse::ParseFootWithToe(const string& sFoot, FRPInfo& frp)
{
    FRPInfo body, toe;
    const bool bBody = ParseFRP(sFoot, body);
    static const string kLeftToe = "lf1", kRightToe = "rf1";
    const bool bToe = ParseFRP(sFoot == kLeftFoot ? kLeftToe : kRightToe, toe);
    if (!bBody && !bToe)
        return false; // nothing touches: the record stays, as for the standard foot
    if (bBody) body.cy = FootBodyToFoot(body.cy);
    if (bToe) toe.cy = ToeToFoot(toe.cy);
    if (!bToe) {
        frp = body;
    } else if (!bBody) {
        frp = toe;
    } else {
        // One foot: the forces add up, the point is their weighted mean.
        const double wb = fabs(body.dz), wt = fabs(toe.dz);
        const double w = wb + wt;
        frp.cx = w > 0 ? (body.cx * wb + toe.cx * wt) / w : body.cx;
        frp.cy = w > 0 ? (body.cy * wb + toe.cy * wt) / w : body.cy;
        frp.cz = w > 0 ? (body.cz * wb + toe.cz * wt) / w : body.cz;
        frp.dx = body.dx + toe.dx;
        frp.dy = body.dy + toe.dy;
        frp.dz = body.dz + toe.dz;
    }
    frp.dTime = m_dServerTime;
    return true;
}

bool MsgParse::ParseFRP(const string& sFoot, FRPInfo& frp)
{
    const char* pKey;
    if (sFoot == "lf")
        pKey = "FRP (n lf)";
    else if (sFoot == "rf")
        pKey = "FRP (n rf)";
    else if (sFoot == "lf1")
        pKey = "FRP (n lf1)";
    else if (sFoot == "rf1")
        pKey = "FRP (n rf1)";
    else
        return false;
    size_t p = Find(m_sMsg, pKey);
    if (p == npos) return false;
    size_t c = m_sMsg.find('c', p + 10);
    if (c == npos) return false;
    int iStart = ToPos(c), iEnd = iStart;
    Polar point = GetPolar(m_sMsg, iStart, iEnd);
    frp.cx = point.Px;
    frp.cy = point.Py;
    frp.cz = point.Pz;
    size_t f = m_sMsg.find('f', static_cast<size_t>(iEnd) + 2);
    if (f == npos) return false;
    iStart = ToPos(f);
    iEnd = iStart;
    Polar force = GetPolar(m_sMsg, iStart, iEnd);
    frp.dx = force.Px;
    frp.dy = force.Py;
    frp.dz = force.Pz;
    frp.dTime = m_dServerTime;
    return true;
}

bool MsgParse::ParseHearMsg()
{
    const string& s = m_sMsg;
    const size_t n = s.size();
    size_t h = Find(s, "hear");
    if (h == npos) return false;
    for (int i = 0; i < 22; ++i) {
        HearInfo& slot = m_HearMsg[i];
        slot.bValid = false;
        slot.sMsg.clear();
        slot.dDirection = 0;
        slot.bIsHeardfromSelf = false;
        slot.dHeardTime = -1;
        slot.sTeamName.clear();
    }
    int k = 0;
    while (h > 0 && h < n) {
        HearInfo& slot = m_HearMsg[k];
        const size_t start = h + 4;
        size_t next = start;
        slot.bValid = true;

        int iTimeStart = ToPos(start), iTimeEnd = iTimeStart;
        slot.dHeardTime = GetFloat(s, iTimeStart, iTimeEnd);

        // The real server names the sender's team before the time.
        size_t wb, we;
        if (WordBounds(s, start, wb, we) && (iTimeStart < 0 || wb < static_cast<size_t>(iTimeStart)))
            slot.sTeamName.assign(s, wb, we - wb);

        if (iTimeStart >= 0) next = static_cast<size_t>(iTimeEnd) + 1;
        size_t db, de;
        if (WordBounds(s, next, db, de)) {
            next = de;
            if (WordEquals(s, db, de, "self"))
                slot.bIsHeardfromSelf = true;
            else
                slot.dDirection = StringToFloat(s.data() + db, s.data() + de);
            size_t mb, me;
            if (WordBounds(s, next, mb, me)) {
                slot.sMsg.assign(s, mb, me - mb);
                next = me;
            }
        }
        ++k;
        if (k > 21) break;
        h = Find(s, "hear", next);
    }
    return true;
}

bool MsgParse::Parseunum(int& iUnum)
{
    size_t p = Find(m_sMsg, "(unum");
    if (p == npos) return false;
    int iStart = ToPos(p), iEnd = iStart;
    double dNum = GetFloat(m_sMsg, iStart, iEnd);
    // Only a value an int can hold is converted; anything else leaves it unknown.
    if (!(dNum > INT_MIN - 1.0 && dNum < INT_MAX + 1.0)) return false;
    iUnum = static_cast<int>(dNum);
    return true;
}

bool MsgParse::ParseSide(bool& bIsLeft)
{
    size_t p = Find(m_sMsg, "(team left");
    if (p != npos && p > 0) {
        bIsLeft = true;
        return true;
    }
    p = Find(m_sMsg, "(team right");
    if (p != npos && p > 0) {
        bIsLeft = false;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- Parse

bool MsgParse::Parse(const string& sMsg)
{
    m_sMsg = sMsg;
    // Positions are ints; a text beyond their range is not read.
    if (m_sMsg.size() >= static_cast<size_t>(INT_MAX)) return true;

    ParseServerTime(m_dServerTime);
    ParseGameState(m_dGameTime, m_sPlayMode);
    ParseGyro(m_Gyro);
    ParseAcc(m_Acc);

    size_t see = Find(m_sMsg, "See");
    m_bThisCycleHaveSeeInfo = see != npos && see > 0;
    if (m_bThisCycleHaveSeeInfo) {
        ClearSeeFlag();
        ParsePlayer();
        for (int i = 0; i < 8; ++i) ParseFlag(kFlagNames[i], m_PolFlagPos[i]);
        ParseBall(m_PolBallPos);
        // The lines help localisation only when fewer than two landmarks are
        // in view; reading their numbers costs more than all the rest.
        int iFlags = 0;
        for (int i = 0; i < 8; ++i) iFlags += m_PolFlagPos[i].bCanSee ? 1 : 0;
        if (iFlags < 2)
            ParseLines();
        else
            m_iLineNum = 0;
    }

    // All joint names located in one pass; a record whose name was changed
    // from the standard one is searched on its own.
    size_t aJointPos[JID_UNKNOW];
    FindJointNames(m_sMsg, aJointPos);
    for (int i = 0; i < JID_UNKNOW; ++i) {
        const string& sName = m_HJ[i].sPerceptorName;
        const size_t nLen = kJointPerceptorNames[i][3] ? 4 : 3;
        if (sName.size() == nLen && memcmp(sName.data(), kJointPerceptorNames[i], nLen) == 0)
            ReadJointAngle(m_sMsg, aJointPos[i], m_HJ[i]);
        else
            ParseHJ(m_HJ[i].sPerceptorName, m_HJ[i]);
    }

    if (m_bToes)
        for (HJInfo& toe : m_HJToe)
            ParseHJ(toe.sPerceptorName, toe);

    if (m_bToes) {
        ParseFootWithToe(kLeftFoot, m_frp_lf);
        ParseFootWithToe(kRightFoot, m_frp_rf);
    } else {
        ParseFRP(kLeftFoot, m_frp_lf);
        ParseFRP(kRightFoot, m_frp_rf);
    }

    ParseHearMsg();

    if (m_iUnum == 0) {
        Parseunum(m_iUnum);
        ParseSide(m_bIsLeft);
    }
    return true;
}
