/*
 * Registers the overlay and sensor types with Qt's meta-type system, resets and merges statistics,
 * and decides when the displayed values of a RenderData follow the current ones. Merge picks by
 * overlay kind which statistics are folded in and leaves the others alone, while Update runs with
 * new statistics and refreshes Displayed from Current at a limited pace.
 */
#include "CamData.h"

#include "Logger.h"

namespace KVSkinLib {

namespace {

// Queued signals carry overlays and sensor values between threads; their types are known
// to the meta-type system before any connection is made.
struct MetaTypeRegistration
{
    // The constructor runs during static initialization through the namespace-scope object below.
    // Qt matches queued argument types by name, so the strings carry the namespace.
    MetaTypeRegistration()
    {
        qRegisterMetaType<CamData>("KVSkinLib::CamData");
        qRegisterMetaType<CamDataStats>("KVSkinLib::CamDataStats");
        qRegisterMetaType<PositionedOverlay>("KVSkinLib::PositionedOverlay");
        qRegisterMetaType<PositionedOverlays>("KVSkinLib::PositionedOverlays");
    }
} sMetaTypeRegistration;

} // namespace

void CamData::Reset()
{
    *this = CamData();
}

void CamDataStats::Reset()
{
    *this = CamDataStats();
}

// The minimum can only fall and the maximum only rise, so the values already held take part in the
// result.
void CamDataStats::MergeSpeed(const CamDataStats& other)
{
    if (other.MinSpeed < MinSpeed)
        MinSpeed = other.MinSpeed;
    if (other.MaxSpeed > MaxSpeed)
        MaxSpeed = other.MaxSpeed;
}

void CamDataStats::MergeAltitude(const CamDataStats& other)
{
    if (other.MinAltitude < MinAltitude)
        MinAltitude = other.MinAltitude;
    if (other.MaxAltitude > MaxAltitude)
        MaxAltitude = other.MaxAltitude;
}

// The four maxima are taken independently and may come from different moments.
void CamDataStats::MergeGForce(const CamDataStats& other)
{
    if (other.MaxGForce > MaxGForce)
        MaxGForce = other.MaxGForce;
    if (other.MaxAccelerationX > MaxAccelerationX)
        MaxAccelerationX = other.MaxAccelerationX;
    if (other.MaxAccelerationY > MaxAccelerationY)
        MaxAccelerationY = other.MaxAccelerationY;
    if (other.MaxAccelerationZ > MaxAccelerationZ)
        MaxAccelerationZ = other.MaxAccelerationZ;
}

void CamDataStats::MergeHeartRate(const CamDataStats& other)
{
    if (other.MaxHeartRate > MaxHeartRate)
        MaxHeartRate = other.MaxHeartRate;
}

void CamDataStats::Merge(const CamDataStats& other, const PositionedOverlay& overlay)
{
    switch (overlay.Overlay) {
    case OTSpeed:
        MergeSpeed(other);
        break;
    case OTGForce:
    case OT3DGForce:
        MergeGForce(other);
        break;
    case OTAltitude:
        MergeAltitude(other);
        break;
    case OTHeartRate:
        MergeHeartRate(other);
        break;
    case OTGpsTrace:
    case OTGroupBackground:
        break;
    case OTGroup: {
        // Each statistic once, however many members show it.
        const QVector<OverlayType>& members = overlay.GroupOverlays;
        if (members.contains(OTSpeed))
            MergeSpeed(other);
        if (members.contains(OTAltitude))
            MergeAltitude(other);
        // Both gauges draw on the same statistics, so one merge serves either or both.
        if (members.contains(OTGForce) || members.contains(OT3DGForce))
            MergeGForce(other);
        if (members.contains(OTHeartRate))
            MergeHeartRate(other);
        break;
    }
    default:
        LOG_ERROR("CamDataStats::Merge: unknown overlay type: " + QString::number(int(overlay.Overlay)));
        LOG_ASSERT(false);
        break;
    }
}

RenderData::RenderData()
    : Current(0)
    , Displayed(0)
{
}

// Statistics, rate and the animate flag are taken on every call; only Displayed is held back.
void RenderData::Update(const CamDataStats& stats, double rate, bool animate)
{
    Stats = stats;
    Rate = rate;
    Animate = animate;
    const quint32 current = Current.Time;
    const quint32 displayed = Displayed.Time;
    // Written so that no subtraction can wrap: the first 200 ms always copy.
    if (current >= KDisplayHoldMs && current - KDisplayHoldMs <= displayed && displayed <= current)
        return;
    // With Displayed at 1000 ms, a current time of 1200 still returns above, since 1200 - 200 <=
    // 1000, and 1201 copies. A jump back to 500 copies at once, because the displayed time is then
    // later than the current one.
    Displayed = Current;
}

} // namespace KVSkinLib
