#pragma once
// The yeti's and the goats' parts and poses, shown by the states of their animators: the yeti stands
// roaring ("idle"), runs ("run") and leaps ("jump"); a goat stands ("idle"), trots ("run") and charges
// head down ("attack").
#include "engine/fx/PoseSet.h"

namespace sl {

enum YetiPart : int {
    kYetiTorso,
    kYetiLegL,
    kYetiLegR,
    kYetiHead,
    kYetiUpperArmL,
    kYetiLowerArmL,
    kYetiUpperArmR,
    kYetiLowerArmR,
    kYetiPartCount
};

enum GoatPart : int {
    kGoatBody,
    kGoatHead, // the neck, head, horns and beard
    kGoatFrontLegL,
    kGoatFrontLegR,
    kGoatHindLegL,
    kGoatHindLegR,
    kGoatTail,
    kGoatPartCount
};

const PoseSet& YetiPoses();
const PoseSet& GoatPoses();

} // namespace sl
