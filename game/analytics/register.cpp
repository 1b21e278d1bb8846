/*
 * Makes the two analytics components known to the component registry under the names that
 * templates and scenes use.
 */
#include "analytics/register.h"

#include "analytics/ab_test_utils.h"
#include "analytics/statistics_controller.h"
#include "scene/registry.h"

namespace td {

void RegisterAnalyticsComponents() {
    using R = ComponentRegistry;
    R::AddType<StatisticsController>("StatisticsController");
    R::AddType<ABTestUtils>("ABTestUtils");
}

}  // namespace td
