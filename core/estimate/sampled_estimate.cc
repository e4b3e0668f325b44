#include "core/estimate/sampled_estimate.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// Two-sided 90% (5% in each tail) with G - 1 degrees of freedom for G
// groups: ten jackknife replicates are too few for the normal 1.645, which
// covered the full scan's value less often than claimed.
constexpr double kStudent95[] = {0,     6.314, 2.920, 2.353, 2.132,
                                 2.015, 1.943, 1.895, 1.860, 1.833};
// The mixture's components are D uniform on 1..m: every m up to this, then
// m growing geometrically up to the number of databases.
constexpr uint64_t kExactComponents = 64;
constexpr double kComponentGrowth = 1.15;
constexpr int kAcceleratedSteps = 3000;
constexpr double kTolerance = 1e-12;
constexpr double kEntryKilobytes = 40.0 / 1024.0;  // per object in the store

std::vector<double> ComponentWidths(uint64_t allDatabases) {
  std::vector<double> grid;
  for (uint64_t d = 1; d <= std::min(allDatabases, kExactComponents); ++d) {
    grid.push_back(static_cast<double>(d));
  }
  double d = static_cast<double>(kExactComponents);
  const double last = static_cast<double>(allDatabases);
  while (d < last) {
    d = std::min(last, std::ceil(d * kComponentGrowth));
    grid.push_back(d);
  }
  return grid;
}

// What a seen attachment's k says of its D, under the fitted mixture:
// E[(1 - s) / s], the missed attachments it stands for (s = 1 - (1 - q)^D),
// and E[1 / D], its share in each database that holds it.
struct Posterior {
  double missedOdds = 0;
  double holderShare = 0;
};

struct Figures {
  double savings = 0;
  double store = 0;
  double unseenKB = 0;
  double unseenObjects = 0;
};

struct SampleTotals {
  uint64_t databases = 0;
  uint64_t kilobytes = 0;
  uint64_t repeatKilobytes = 0;
  uint64_t distinctKilobytes = 0;
};

// For one k, the components "D uniform on 1..m" for each m of `widths`:
// P(k | m), and the sums of P(k | D) / D and of P(k | D) (1 - s) / s over
// D = 1..m, each divided by m. D runs up from k with P(k | D) carried from
// one D to the next; once it has passed its peak and vanished, the sums
// stay as they are.
void AddUniformComponents(double k, double q, const std::vector<double>& widths,
                          double* chance, double* holderShare, double* missedOdds) {
  // log P(k | D), from D = k on; logs, as q^k alone can underflow.
  double logP = k * std::log(q);
  const double logMissed = std::log1p(-q);
  double sumP = 0;
  double sumShare = 0;
  double sumMissed = 0;
  double d = 1;
  bool vanished = false;
  for (size_t j = 0; j < widths.size(); ++j) {
    for (; d <= widths[j] && !vanished; d += 1) {
      if (d < k) continue;
      if (d > k) logP += std::log(d / (d - k)) + logMissed;
      const double p = std::exp(logP);
      const double seen = -std::expm1(d * logMissed);
      sumP += p;
      sumShare += p / d;
      sumMissed += p * (1 - seen) / seen;
      vanished = d * q > k + 1 && logP < -745;
    }
    chance[j] = sumP / widths[j];
    holderShare[j] = sumShare / widths[j];
    missedOdds[j] = sumMissed / widths[j];
  }
}

// The mixture over D of the distinct attachments, seen in k ~ Binomial(D, q)
// analysed databases, with weights fitted by EM: unseen attachments are
// filled in from the weights at each step. The mixture is made of uniform
// distributions of D over 1..m, so that fewer attachments sit in more
// databases: without that shape, the fit's freedom to trade attachments in
// one database for attachments in a few biased the savings by 15-30% at a
// 10% sample, one way or the other by data set. Plain EM converges very slowly
// here, so steps are extrapolated (SQUAREM), each kept only when it raises
// the likelihood.
class CoverageMixture {
 public:
  CoverageMixture(const std::vector<CoverageRow>& coverage, double q,
                  uint64_t allDatabases)
      : rows_(coverage.size()) {
    uint64_t deepest = 0;
    for (const CoverageRow& row : coverage) {
      deepest = std::max(deepest, row.databases);
      // Fitted on counts of distinct attachments: a few very large ones
      // would sway a fit on bytes.
      weight_.push_back(static_cast<double>(row.distinct));
      total_ += weight_.back();
    }
    const std::vector<double> widths = ComponentWidths(std::max(allDatabases, deepest));
    components_ = widths.size();
    chance_.assign(rows_ * components_, 0.0);
    holderShare_.assign(rows_ * components_, 0.0);
    missedOdds_.assign(rows_ * components_, 0.0);
    for (size_t i = 0; i < rows_; ++i) {
      AddUniformComponents(static_cast<double>(coverage[i].databases), q, widths,
                           &chance_[i * components_], &holderShare_[i * components_],
                           &missedOdds_[i * components_]);
    }
    // The chance to be seen at all, averaged over D = 1..m, in closed form.
    for (double m : widths) {
      seen_.push_back(1 - (1 - q) * -std::expm1(m * std::log1p(-q)) / (q * m));
    }
  }

  bool Usable() const { return total_ > 0 && components_ > 0; }

  std::vector<double> Fit() const {
    std::vector<double> theta(components_, 1.0 / static_cast<double>(components_));
    double likelihood = LogLikelihood(theta);
    for (int step = 0; step < kAcceleratedSteps; ++step) {
      const std::vector<double> once = Step(theta);
      const std::vector<double> twice = Step(once);
      std::vector<double> next = Extrapolated(theta, once, twice);
      double nextLikelihood = LogLikelihood(next);
      const double twiceLikelihood = LogLikelihood(twice);
      if (!(nextLikelihood >= twiceLikelihood)) {
        next = twice;
        nextLikelihood = twiceLikelihood;
      }
      double change = 0;
      for (size_t j = 0; j < components_; ++j) {
        change = std::max(change, std::fabs(next[j] - theta[j]));
      }
      theta.swap(next);
      if (change < kTolerance && std::fabs(nextLikelihood - likelihood) < kTolerance) break;
      likelihood = nextLikelihood;
    }
    return theta;
  }

  std::vector<Posterior> Posteriors(const std::vector<double>& theta) const {
    std::vector<Posterior> posteriors(rows_);
    for (size_t i = 0; i < rows_; ++i) {
      double denominator = 0;
      Posterior& p = posteriors[i];
      for (size_t j = 0; j < components_; ++j) {
        denominator += theta[j] * chance_[i * components_ + j];
        p.missedOdds += theta[j] * missedOdds_[i * components_ + j];
        p.holderShare += theta[j] * holderShare_[i * components_ + j];
      }
      if (denominator > 0) {
        p.missedOdds /= denominator;
        p.holderShare /= denominator;
      }
    }
    return posteriors;
  }

 private:
  double Mixed(const std::vector<double>& theta, size_t row) const {
    double sum = 0;
    for (size_t j = 0; j < components_; ++j) sum += theta[j] * chance_[row * components_ + j];
    return sum;
  }

  std::vector<double> Step(const std::vector<double>& theta) const {
    std::vector<double> next(components_, 0.0);
    for (size_t i = 0; i < rows_; ++i) {
      const double mixed = Mixed(theta, i);
      if (!(mixed > 0)) continue;
      for (size_t j = 0; j < components_; ++j) {
        next[j] += weight_[i] * theta[j] * chance_[i * components_ + j] / mixed;
      }
    }
    double seenShare = 0;
    for (size_t j = 0; j < components_; ++j) seenShare += theta[j] * seen_[j];
    double sum = 0;
    for (size_t j = 0; j < components_; ++j) {
      next[j] += total_ * theta[j] * (1 - seen_[j]) / seenShare;
      sum += next[j];
    }
    for (double& x : next) x /= sum;
    return next;
  }

  // The likelihood of the seen attachments' k, each given it was seen.
  double LogLikelihood(const std::vector<double>& theta) const {
    double seenShare = 0;
    for (size_t j = 0; j < components_; ++j) seenShare += theta[j] * seen_[j];
    if (!(seenShare > 0)) return -HUGE_VAL;
    double sum = -total_ * std::log(seenShare);
    for (size_t i = 0; i < rows_; ++i) {
      const double mixed = Mixed(theta, i);
      if (weight_[i] > 0) sum += weight_[i] * (mixed > 0 ? std::log(mixed) : -1e300);
    }
    return sum;
  }

  std::vector<double> Extrapolated(const std::vector<double>& theta,
                                   const std::vector<double>& once,
                                   const std::vector<double>& twice) const {
    std::vector<double> r(components_);
    std::vector<double> v(components_);
    double rr = 0;
    double vv = 0;
    for (size_t j = 0; j < components_; ++j) {
      r[j] = once[j] - theta[j];
      v[j] = twice[j] - 2 * once[j] + theta[j];
      rr += r[j] * r[j];
      vv += v[j] * v[j];
    }
    if (!(vv > 0)) return twice;
    const double alpha = std::min(-1.0, -std::sqrt(rr / vv));
    std::vector<double> next(components_);
    double sum = 0;
    for (size_t j = 0; j < components_; ++j) {
      next[j] = std::max(0.0, theta[j] - 2 * alpha * r[j] + alpha * alpha * v[j]);
      sum += next[j];
    }
    if (!(sum > 0)) return twice;
    for (double& x : next) x /= sum;
    return Step(next);
  }

  size_t rows_;
  size_t components_ = 0;
  std::vector<double> weight_;
  double total_ = 0;
  // Per row and component: P(k), E[1/D; k] and E[(1 - s) / s; k] under
  // the component, and per component P(seen at all).
  std::vector<double> chance_;
  std::vector<double> holderShare_;
  std::vector<double> missedOdds_;
  std::vector<double> seen_;
};

std::vector<Posterior> FitCoverage(const std::vector<CoverageRow>& coverage,
                                   double analysedShare, uint64_t allDatabases) {
  const double q = analysedShare;
  if (!(q > 0) || q >= 1 || coverage.empty()) {
    // Everything was analysed: each attachment's k is its D.
    std::vector<Posterior> exact;
    for (const CoverageRow& row : coverage) {
      exact.push_back(Posterior{0.0, 1.0 / static_cast<double>(row.databases)});
    }
    return exact;
  }
  const CoverageMixture mixture(coverage, q, allDatabases);
  if (!mixture.Usable()) return std::vector<Posterior>(coverage.size());
  return mixture.Posteriors(mixture.Fit());
}

Figures Estimate(const SampleTotals& sample, const std::vector<CoverageRow>& coverage,
                 const SampleInputs& inputs, double* q, double* r) {
  const double all = static_cast<double>(inputs.allDatabases);
  *q = all > 0 ? std::min(1.0, static_cast<double>(sample.databases) / all) : 1.0;
  *r = inputs.allKilobytes > 0
           ? static_cast<double>(sample.kilobytes) / static_cast<double>(inputs.allKilobytes)
           : 0.0;
  // Without sizes to share by, the databases' share stands in.
  if (!(*r > 0)) *r = *q;
  Figures f;
  const std::vector<Posterior> posteriors = FitCoverage(coverage, *q, inputs.allDatabases);
  double shareKB = 0;
  double shareObjects = 0;
  for (size_t i = 0; i < coverage.size(); ++i) {
    const CoverageRow& row = coverage[i];
    const double k = static_cast<double>(row.databases);
    f.unseenKB += static_cast<double>(row.kilobytes) * posteriors[i].missedOdds;
    f.unseenObjects += static_cast<double>(row.distinct) * posteriors[i].missedOdds;
    shareKB += static_cast<double>(row.kilobytes) * k * posteriors[i].holderShare;
    shareObjects += static_cast<double>(row.distinct) * k * posteriors[i].holderShare;
  }
  // Each analysed database holds 1/D of each of its attachments' single
  // stored copy: summed, that is the store's share of the sample, scaled by
  // the sample's share of the kilobytes like the repeats inside databases.
  // Everything else the sample stores is savings.
  f.savings = (static_cast<double>(sample.repeatKilobytes) +
               static_cast<double>(sample.distinctKilobytes) - shareKB) / *r;
  f.store = (shareKB + shareObjects * kEntryKilobytes) / *r;
  return f;
}

IntervalEstimate Interval(double value, const std::vector<double>& replicates) {
  IntervalEstimate e;
  e.value = std::max(0.0, value);
  double error = 0;
  const double groups = static_cast<double>(replicates.size());
  if (replicates.size() >= 2) {
    double mean = 0;
    for (double x : replicates) mean += x / groups;
    double squares = 0;
    for (double x : replicates) squares += (x - mean) * (x - mean);
    error = std::sqrt((groups - 1) / groups * squares);
  }
  const size_t freedom = replicates.size() >= 2 ? replicates.size() - 1 : 0;
  const double quantile = freedom >= 1 && freedom < std::size(kStudent95)
                              ? kStudent95[freedom]
                              : kStudent95[std::size(kStudent95) - 1];
  e.low = std::max(0.0, value - quantile * error);
  e.high = std::max(0.0, value + quantile * error);
  return e;
}

}  // namespace

SampledEstimate EstimateFromSample(const SampleInputs& inputs) {
  SampledEstimate estimate;
  SampleTotals whole;
  for (const SampleGroup& g : inputs.groups) {
    whole.databases += g.databases;
    whole.kilobytes += g.kilobytes;
    whole.repeatKilobytes += g.repeatKilobytes;
    whole.distinctKilobytes += g.distinctKilobytes;
  }
  if (whole.databases < 2) return estimate;
  estimate.available = true;
  const Figures f = Estimate(whole, inputs.coverage, inputs, &estimate.analysedShare,
                             &estimate.kilobyteShare);
  std::vector<double> savings;
  std::vector<double> store;
  for (int g = 0; g < kSampleGroups; ++g) {
    const SampleGroup& left = inputs.groups[g];
    if (left.databases == 0 || left.databases == whole.databases) continue;
    SampleTotals rest = whole;
    rest.databases -= left.databases;
    rest.kilobytes -= left.kilobytes;
    rest.repeatKilobytes -= left.repeatKilobytes;
    rest.distinctKilobytes -= left.distinctKilobytes;
    double q = 0;
    double r = 0;
    const Figures replicate = Estimate(rest, inputs.coverageWithout[g], inputs, &q, &r);
    savings.push_back(replicate.savings);
    store.push_back(replicate.store);
  }
  estimate.savingsKB = Interval(f.savings, savings);
  estimate.storeKB = Interval(f.store, store);
  estimate.unseenKB = f.unseenKB;
  estimate.unseenObjects = f.unseenObjects;
  return estimate;
}
