// Team messages: the own message record and its fixed-width text, the
// parsing of teammates' messages into OtherSayInfoTeam, and the inspection
// and logging helpers.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "worldmodel.h"

using namespace std;

namespace {

const char* const kTeamTag = "zolv";

// Shortest text whose fixed positions 4 to 18 all exist.
const size_t kMinSayLength = 19;

// Two-digit field: 0..9 as "0" and the digit, 10 and more as written,
// a negative value as "||".
string TwoDigitField(int v)
{
    if (v < 0)
        return "||";
    if (v < 10)
        return "0" + to_string(v);
    return to_string(v);
}

// One-digit field: -1 as "|", anything else as written.
string OneDigitField(int v)
{
    if (v == -1)
        return "|";
    return to_string(v);
}

// Reads the field of the given width at a fixed position: the no-value mark
// ("||" or "|") gives -1, anything else the number atoi reads at its start.
int ReadField(const string& sMsg, size_t iPos, size_t iWidth)
{
    string sField = sMsg.substr(iPos, iWidth);
    if (sField == string(iWidth, '|'))
        return -1;
    return atoi(sField.c_str());
}

// The message text of one record.
string SayText(const strSayInfo& info)
{
    string s = kTeamTag;
    s += TwoDigitField(info.SayToWho);
    s += TwoDigitField(info.WhoAmI);
    s += OneDigitField(info.State);
    s += TwoDigitField(info.CurrentTar);
    s += OneDigitField(info.SuggestMate1);
    s += OneDigitField(info.SuggestMate2);
    s += OneDigitField(info.PredictOpp1State);
    s += OneDigitField(info.PredictOpp1Act);
    s += OneDigitField(info.PredictOpp2State);
    s += OneDigitField(info.PredictOpp2Act);
    s += OneDigitField(info.PredictOpp3State);
    s += OneDigitField(info.PredictOpp3Act);
    s += "~";
    return s;
}

} // namespace

void WorldModel::UpdateHearMsg()
{
    MySayInfo.identification = kTeamTag;
    MySayInfo.SayToWho = 0;
    MySayInfo.WhoAmI = m_iUnum;
    MySayInfo.State = -1;
    MySayInfo.CurrentTar = -1;
    MySayInfo.SuggestMate1 = -1;
    MySayInfo.SuggestMate2 = -1;
    MySayInfo.PredictOpp1State = -1;
    MySayInfo.PredictOpp1Act = -1;
    MySayInfo.PredictOpp2State = -1;
    MySayInfo.PredictOpp2Act = -1;
    MySayInfo.PredictOpp3State = -1;
    MySayInfo.PredictOpp3Act = -1;

    for (int k = 0; k < 11; k++)
        OtherSayInfoTeam[k].identification = kTeamTag;

    AnslyzeTeammateSay();
}

// Heard slots 0 to 10 that are valid, not our own, tagged, and labelled with
// our team (or not labelled at all) fill the record of their sender. A text
// too short for all fields or naming no sender 1..11 changes nothing.
void WorldModel::AnslyzeTeammateSay()
{
    for (int i = 0; i < 11; i++) {
        const HearInfo& heard = SenseParse.m_HearMsg[i];
        const string& m = heard.sMsg;
        if (!heard.bValid || heard.bIsHeardfromSelf)
            continue;
        if (!FindString(m, OtherSayInfoTeam[i].identification))
            continue;
        if (!heard.sTeamName.empty() && heard.sTeamName != m_sTeamName)
            continue;
        if (m.size() < kMinSayLength)
            continue;
        int n = ReadField(m, 6, 2);
        if (n < 1 || n > 11)
            continue;

        strSayInfo& info = OtherSayInfoTeam[n - 1];
        info.WhoAmI = n;
        info.bValid = true;
        info.SayToWho = ReadField(m, 4, 2);
        info.State = ReadField(m, 8, 1);
        info.CurrentTar = ReadField(m, 9, 2);
        info.SuggestMate1 = ReadField(m, 11, 1);
        info.SuggestMate2 = ReadField(m, 12, 1);
        info.PredictOpp1State = ReadField(m, 13, 1);
        info.PredictOpp1Act = ReadField(m, 14, 1);
        info.PredictOpp2State = ReadField(m, 15, 1);
        info.PredictOpp2Act = ReadField(m, 16, 1);
        info.PredictOpp3State = ReadField(m, 17, 1);
        info.PredictOpp3Act = ReadField(m, 18, 1);
        info.dHeardTime = heard.dHeardTime;
        info.dDirection = heard.dDirection;
    }
}

string WorldModel::GenerateSayInfomation()
{
    return SayText(MySayInfo);
}

bool WorldModel::FindString(const string& sMsg, const string& sFindMsg)
{
    if (sMsg.size() < sFindMsg.size())
        return false;
    return sMsg.find(sFindMsg) != string::npos;
}

string WorldModel::GetOthersSay()
{
    ostringstream out;
    for (int i = 0; i < 22; i++) {
        const HearInfo& heard = SenseParse.m_HearMsg[i];
        if (!heard.bValid)
            continue;
        out << heard.sMsg << " game time " << m_dGameTime << " hear time " << heard.dHeardTime
            << "\n";
    }
    return out.str();
}

string WorldModel::GetMySay()
{
    for (int i = 0; i < 22; i++) {
        const HearInfo& heard = SenseParse.m_HearMsg[i];
        if (heard.bIsHeardfromSelf) {
            ostringstream out;
            out << heard.sMsg << heard.dHeardTime;
            return out.str();
        }
    }
    return "";
}

// Writes one line per parsed teammate record to standard output and, when
// bToFile is set, appends it to "/" + FileName. A failed open or write ends
// the run with false.
bool WorldModel::LogTeammateSay(bool bToFile, const string& FileName)
{
    for (int k = 0; k < 11; k++) {
        const strSayInfo& info = OtherSayInfoTeam[k];
        if (!info.bValid)
            continue;

        ostringstream line;
        line << " At time: " << info.dHeardTime << " Teammate " << info.WhoAmI << " Say To "
             << info.SayToWho << " : his state is " << info.State << "; His target is "
             << info.CurrentTar << "; SuggestMate1 " << info.SuggestMate1 << "; SuggestMate2 "
             << info.SuggestMate2 << "; PredictOpp1State: " << info.PredictOpp1State
             << "; PredictOpp1Act:" << info.PredictOpp1Act << "; PredictOpp2State: "
             << info.PredictOpp2State << "; PredictOpp2Act:" << info.PredictOpp2Act
             << "; PredictOpp3State: " << info.PredictOpp3State << "; PredictOpp3Act:"
             << info.PredictOpp3Act << "\n";
        string sLine = line.str();
        cout << sLine;

        if (bToFile) {
            string sPath = "/" + FileName;
            FILE* fp = fopen(sPath.c_str(), "a+");
            if (fp == NULL) {
                cout << " Can't create file\n";
                return false;
            }
            int iWritten = fprintf(fp, "%s", sLine.c_str());
            int iClosed = fclose(fp);
            // A buffered write may fail only when the file is closed.
            if (iWritten <= 0 || iClosed != 0) {
                cout << " Write file error \n";
                return false;
            }
        }
    }
    return true;
}

// The record of one teammate in message text form; empty for a number
// outside 1..11 or a teammate not heard yet.
string WorldModel::GetTeammateSay(int iTeammateNum)
{
    if (iTeammateNum < 1 || iTeammateNum > 11)
        return "";
    const strSayInfo& info = OtherSayInfoTeam[iTeammateNum - 1];
    if (!info.bValid)
        return "";
    return SayText(info);
}

string WorldModel::GetOppSay(int iOppNum)
{
    if (iOppNum < 1 || iOppNum > 11)
        return "";
    const strSayInfo& info = OtherSayInfoOpp[iOppNum - 1];
    if (!info.bValid)
        return "";
    return SayText(info);
}
