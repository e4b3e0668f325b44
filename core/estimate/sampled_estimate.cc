#include "core/estimate/sampled_estimate.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <system_error>
#include <thread>

namespace {

// Two-sided 90% (5% in each tail) with G - 1 degrees of freedom for G
// groups: ten jackknife replicates are too few for the normal 1.645.
constexpr double kStudent95[] = {0,     6.314, 2.920, 2.353, 2.132,
                                 2.015, 1.943, 1.895, 1.860, 1.833};
// The mixture's components are D uniform on 1..m: every m up to this, then
// m growing geometrically up to the number of databases.
constexpr uint64_t kExactComponents = 64;
constexpr double kComponentGrowth = 1.15;
constexpr int kAcceleratedSteps = 300;
constexpr double kTolerance = 1e-9;
constexpr double kEntryKilobytes = 40.0 / 1024.0;  // per object in the store
constexpr uint64_t kEntryBytes = 40;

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

// lgamma_r: std::lgamma writes the global signgam, a race between the
// threads that fit the replicates.
double LogGamma(double x) {
  int sign = 0;
  return lgamma_r(x, &sign);
}

double LogChoose(double a, double b) {
  return LogGamma(a + 1) - LogGamma(b + 1) - LogGamma(a - b + 1);
}

// The sample: n of N databases, drawn at random.
struct Draw {
  double all = 0;       // N
  double analysed = 0;  // n
};

// What a seen attachment's k says of its D, under the fitted mixture:
// E[(1 - s) / s], the missed attachments it stands for (s the chance to be
// seen at all), and E[1 / D], its share in each database that holds it.
struct Posterior {
  double missedOdds = 0;
  double holderShare = 0;
};

// For one k, the components "D uniform on 1..m" for each m of `widths`:
// P(k | m), and the sums of P(k | D) / D and of P(k | D) (1 - s) / s over
// D = 1..m, each divided by m. k given D is hypergeometric: the k of D
// holders among the n databases drawn of N. D runs up from k with P(k | D)
// carried from one D to the next; once it has passed its peak and
// vanished, the sums stay as they are.
void AddUniformComponents(double k, const Draw& draw, const std::vector<double>& widths,
                          double* chance, double* holderShare, double* missedOdds) {
  const double N = draw.all;
  const double n = draw.analysed;
  // P(k | D = k) = C(N - k, n - k) / C(N, n); logs, as it can underflow.
  double logP = LogChoose(N - k, n - k) - LogChoose(N, n);
  // C(N - D, n) / C(N, n): the chance that none of D holders was drawn.
  double missedAll = 1;
  double sumP = 0;
  double sumShare = 0;
  double sumMissed = 0;
  double d = 1;
  bool vanished = false;
  const double peak = n > 0 ? k * (N + 1) / n : N;
  for (size_t j = 0; j < widths.size(); ++j) {
    for (; d <= widths[j] && !vanished; d += 1) {
      missedAll *= N - d + 1 - n > 0 ? (N - d + 1 - n) / (N - d + 1) : 0;
      if (d < k) continue;
      if (d > N - n + k) {
        vanished = true;
        break;
      }
      if (d > k) logP += std::log(d / (d - k)) + std::log((N - d + 1 - n + k) / (N - d + 1));
      const double p = std::exp(logP);
      const double seen = 1 - missedAll;
      sumP += p;
      sumShare += p / d;
      if (seen > 0) sumMissed += p * (1 - seen) / seen;
      vanished = d > peak && logP < -745;
    }
    chance[j] = sumP / widths[j];
    holderShare[j] = sumShare / widths[j];
    missedOdds[j] = sumMissed / widths[j];
  }
}

// The mixture over D of the distinct attachments, fitted by EM to how much
// was seen at each k (kilobytes, or counts of attachments): unseen
// attachments are filled in from the weights at each step. Plain EM
// converges very slowly here, so steps are extrapolated (SQUAREM), each
// kept only when it raises the likelihood.
class CoverageMixture {
 public:
  CoverageMixture(const std::vector<CoverageRow>& coverage, const std::vector<double>& weight,
                  const Draw& draw)
      : rows_(coverage.size()), weight_(weight) {
    for (double w : weight_) total_ += w;
    const std::vector<double> widths =
        ComponentWidths(static_cast<uint64_t>(std::max(draw.all, 1.0)));
    components_ = widths.size();
    chance_.assign(rows_ * components_, 0.0);
    holderShare_.assign(rows_ * components_, 0.0);
    missedOdds_.assign(rows_ * components_, 0.0);
    for (size_t i = 0; i < rows_; ++i) {
      AddUniformComponents(static_cast<double>(coverage[i].databases), draw, widths,
                           &chance_[i * components_], &holderShare_[i * components_],
                           &missedOdds_[i * components_]);
    }
    // The chance to be seen at all, averaged over D = 1..m.
    const double N = draw.all;
    const double n = draw.analysed;
    double missedAll = 1;
    double sumSeen = 0;
    double d = 1;
    for (double m : widths) {
      for (; d <= m; d += 1) {
        missedAll *= N - d + 1 - n > 0 ? (N - d + 1 - n) / (N - d + 1) : 0;
        sumSeen += 1 - missedAll;
      }
      seen_.push_back(sumSeen / m);
    }
  }

  bool Usable() const { return total_ > 0 && components_ > 0; }

  std::vector<double> Fit() const {
    // Started where attachments mostly are, in one or few databases: the
    // likelihood is flat towards the wide components, and EM started from
    // even weights stopped far above the optimum's share of them.
    std::vector<double> theta(components_);
    double start = 0;
    for (size_t j = 0; j < components_; ++j) start += theta[j] = 1.0 / ((j + 1.0) * (j + 1.0));
    for (double& t : theta) t /= start;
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
      if (seenShare > 0) next[j] += total_ * theta[j] * (1 - seen_[j]) / seenShare;
      sum += next[j];
    }
    if (sum > 0) {
      for (double& x : next) x /= sum;
    }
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
  std::vector<double> weight_;
  size_t components_ = 0;
  double total_ = 0;
  // Per row and component: P(k), E[1/D; k] and E[(1 - s) / s; k] under
  // the component, and per component P(seen at all).
  std::vector<double> chance_;
  std::vector<double> holderShare_;
  std::vector<double> missedOdds_;
  std::vector<double> seen_;
};

// Posteriors per coverage row, fitted to how many attachments were seen at
// each k: within a band of sizes, counts say the same as bytes with less
// noise.
std::vector<Posterior> FitCoverage(const std::vector<CoverageRow>& coverage, const Draw& draw) {
  if (!(draw.analysed > 0) || coverage.empty()) return std::vector<Posterior>(coverage.size());
  std::vector<double> weight;
  for (const CoverageRow& row : coverage) weight.push_back(static_cast<double>(row.distinct));
  const CoverageMixture mixture(coverage, weight, draw);
  if (!mixture.Usable()) return std::vector<Posterior>(coverage.size());
  return mixture.Posteriors(mixture.Fit());
}

// A band with fewer distinct attachments seen than this is fitted together
// with its neighbour: a fit to a handful of attachments says little.
constexpr uint64_t kBandAttachments = 200;

uint64_t DistinctOf(const std::vector<CoverageRow>& rows) {
  uint64_t sum = 0;
  for (const CoverageRow& row : rows) sum += row.distinct;
  return sum;
}


// E[1/D | k] and the missed attachments each seen one stands for, by size
// band and k: one fit per band, or per run of neighbouring bands where a
// band alone holds too few.
class HolderShares {
 public:
  // `banded` fits each band apart; else one fit serves every band.
  HolderShares(const BandedRows& coverage, const Draw& draw, bool banded) {
    int groupOf[kSizeBands];
    for (int b = 0; b < kSizeBands; ++b) groupOf[b] = banded ? b : 0;
    // Sparse bands join the band below them, the lowest the one above.
    for (int b = kSizeBands - 1; b >= 0; --b) {
      uint64_t seen = 0;
      for (int c = 0; c < kSizeBands; ++c) {
        if (groupOf[c] == groupOf[b]) seen += DistinctOf(coverage.band[c]);
      }
      if (seen >= kBandAttachments) continue;
      const int into = b > 0 ? groupOf[b - 1] : (kSizeBands > 1 ? groupOf[1] : b);
      const int from = groupOf[b];
      for (int c = 0; c < kSizeBands; ++c) {
        if (groupOf[c] == from) groupOf[c] = into;
      }
    }
    for (int b = 0; b < kSizeBands; ++b) {
      if (groupOf[b] != b && groupOf[groupOf[b]] != groupOf[b]) groupOf[b] = groupOf[groupOf[b]];
    }
    for (int g = 0; g < kSizeBands; ++g) {
      for (int b = 0; b < kSizeBands; ++b) {
        if (groupOf[b] == g) AddCoverageRows(&rows_[g], coverage.band[b]);
      }
      if (!rows_[g].empty()) posteriors_[g] = FitCoverage(rows_[g], draw);
    }
    for (int b = 0; b < kSizeBands; ++b) groupOf_[b] = groupOf[b];
  }

  // The stored kilobytes and the objects that `rows` (of one database, or
  // of the whole sample with each row counted k times) keep of the store.
  double KilobytesOf(const BandedRows& rows, bool perHolder) const {
    return Sum(rows, perHolder, [](const CoverageRow& r) { return r.kilobytes; },
               &Posterior::holderShare);
  }
  double ObjectsOf(const BandedRows& rows, bool perHolder) const {
    return Sum(rows, perHolder, [](const CoverageRow& r) { return r.distinct; },
               &Posterior::holderShare);
  }
  // What no analysed database holds, as the seen attachments stand for it.
  double UnseenKilobytes(const BandedRows& rows) const {
    return Sum(rows, false, [](const CoverageRow& r) { return r.kilobytes; },
               &Posterior::missedOdds);
  }
  double UnseenObjects(const BandedRows& rows) const {
    return Sum(rows, false, [](const CoverageRow& r) { return r.distinct; },
               &Posterior::missedOdds);
  }

 private:
  template <typename Amount>
  double Sum(const BandedRows& rows, bool perHolder, Amount amount,
             double Posterior::*field) const {
    double sum = 0;
    for (int b = 0; b < kSizeBands; ++b) {
      const int g = groupOf_[b];
      for (const CoverageRow& row : rows.band[b]) {
        const double k = perHolder ? static_cast<double>(row.databases) : 1.0;
        sum += static_cast<double>(amount(row)) * k * At(g, row.databases).*field;
      }
    }
    return sum;
  }

  Posterior At(int group, uint64_t k) const {
    const std::vector<CoverageRow>& rows = rows_[group];
    auto it = std::lower_bound(rows.begin(), rows.end(), k,
                               [](const CoverageRow& row, uint64_t want) {
                                 return row.databases < want;
                               });
    if (it == rows.end() || it->databases != k) return {};
    return posteriors_[group][static_cast<size_t>(it - rows.begin())];
  }

  int groupOf_[kSizeBands];
  std::vector<CoverageRow> rows_[kSizeBands];
  std::vector<Posterior> posteriors_[kSizeBands];
};

// Chi-square critical values at 0.1 % for 1 to 3 degrees of freedom.
constexpr double kHomogeneityLimit[] = {0, 10.83, 13.82, 16.27};

// Whether the bands' attachments are shared differently beyond what chance
// explains: the share seen in two databases or more, compared band by band
// with the whole sample's. Only then are they fitted apart, since each
// band alone gives a noisier fit.
bool BandsDiffer(const BandedRows& coverage) {
  double seen[kSizeBands] = {};
  double shared[kSizeBands] = {};
  double allSeen = 0;
  double allShared = 0;
  int bands = 0;
  for (int b = 0; b < kSizeBands; ++b) {
    for (const CoverageRow& row : coverage.band[b]) {
      seen[b] += static_cast<double>(row.distinct);
      if (row.databases >= 2) shared[b] += static_cast<double>(row.distinct);
    }
    allSeen += seen[b];
    allShared += shared[b];
    bands += seen[b] > 0;
  }
  if (bands < 2 || !(allSeen > 0)) return false;
  const double p = allShared / allSeen;
  if (!(p > 0) || !(p < 1)) return false;
  double statistic = 0;
  for (int b = 0; b < kSizeBands; ++b) {
    if (!(seen[b] > 0)) continue;
    const double deviation = shared[b] / seen[b] - p;
    statistic += seen[b] * deviation * deviation / (p * (1 - p));
  }
  return statistic > kHomogeneityLimit[bands - 1];
}

// The sample's own totals, or those of the sample without one group.
struct SampleTotals {
  double databases = 0;
  double kilobytes = 0;
  double stored = 0;  // repeats inside the databases and their distinct
};

SampleTotals TotalsOf(const SampleInputs& in, int leftOut) {
  SampleTotals t;
  for (size_t i = 0; i < in.analysed.size(); ++i) {
    if (leftOut >= 0 && static_cast<int>(i % kSampleGroups) == leftOut) continue;
    const AnalysedDatabase& d = in.analysed[i];
    t.databases += 1;
    t.kilobytes += static_cast<double>(d.kilobytes);
    t.stored += static_cast<double>(d.repeatKilobytes + d.distinctKilobytes);
  }
  return t;
}

// The savings and store of the whole server predicted from a sample: what
// the sample keeps of the store, and the rest of what it stores is savings;
// both per kilobyte of the sample's databases, times all kilobytes.
struct Prediction {
  double savings = 0;
  double store = 0;
};

Prediction Predict(const SampleTotals& sample, double shareKB, double shareObjects,
                   double allKilobytes, double allDatabases) {
  // Without sizes to share by, the databases stand in.
  const double scale = sample.kilobytes > 0 ? allKilobytes / sample.kilobytes
                                            : allDatabases / std::max(sample.databases, 1.0);
  return {(sample.stored - shareKB) * scale,
          (shareKB + shareObjects * kEntryKilobytes) * scale};
}

double Quantile(size_t replicates) {
  const size_t freedom = replicates >= 2 ? replicates - 1 : 0;
  return freedom >= 1 && freedom < std::size(kStudent95) ? kStudent95[freedom]
                                                         : kStudent95[std::size(kStudent95) - 1];
}

double JackknifeVariance(const std::vector<double>& replicates) {
  const double groups = static_cast<double>(replicates.size());
  if (replicates.size() < 2) return 0;
  double mean = 0;
  for (double x : replicates) mean += x / groups;
  double squares = 0;
  for (double x : replicates) squares += (x - mean) * (x - mean);
  return (groups - 1) / groups * squares;
}

// How far databases stray from the sample's rate per kilobyte, by size:
// the analysed databases in bins of about equal size, each bin's size-
// weighted spread of its databases' rates around the sample's.
class RateSpread {
 public:
  RateSpread(const std::vector<double>& values, const SampleInputs& in, double rate) {
    std::vector<std::pair<double, double>> bySize;  // size, deviation squared
    for (size_t i = 0; i < in.analysed.size(); ++i) {
      const double x = static_cast<double>(in.analysed[i].kilobytes);
      if (!(x > 0)) continue;
      const double deviation = values[i] / x - rate;
      bySize.push_back({x, deviation * deviation});
    }
    std::sort(bySize.begin(), bySize.end());
    const size_t perBin = std::max<size_t>(kDatabasesPerBin, bySize.size() / kBins);
    for (size_t first = 0; first < bySize.size();) {
      size_t last = std::min(bySize.size(), first + perBin);
      // A remainder too small to say much joins this bin.
      if (bySize.size() - last < perBin / 2) last = bySize.size();
      double weight = 0;
      double sum = 0;
      for (size_t i = first; i < last; ++i) {
        weight += bySize[i].first;
        sum += bySize[i].first * bySize[i].second;
      }
      bins_.push_back({bySize[last - 1].first, weight > 0 ? sum / weight : 0});
      first = last;
    }
  }

  // The variance of the rate of a database of `kilobytes`: that of the
  // bin of its size; beyond the largest analysed database, anything from
  // none of it to all of it.
  double VarianceAt(double kilobytes) const {
    for (const Bin& bin : bins_) {
      if (kilobytes <= bin.largest) return bin.variance;
    }
    const double last = bins_.empty() ? 0 : bins_.back().variance;
    return std::max(last, kUnknownRateVariance);
  }

 private:
  static constexpr size_t kBins = 10;
  static constexpr size_t kDatabasesPerBin = 10;
  // A rate uniform between 0 and 1.
  static constexpr double kUnknownRateVariance = 1.0 / 12;
  struct Bin {
    double largest;   // the largest analysed database's size in it
    double variance;
  };
  std::vector<Bin> bins_;
};

// The delete-one jackknife of the total predicted at the sample's rate
// per kilobyte, the fit kept: a single database that weighs much shows
// here, where ten groups may hide it.
double LeaveOneOutVariance(const std::vector<double>& values, const SampleInputs& in,
                           double allKB) {
  double sumValues = 0;
  double sumSizes = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    sumValues += values[i];
    sumSizes += static_cast<double>(in.analysed[i].kilobytes);
  }
  std::vector<double> replicates;
  for (size_t i = 0; i < values.size(); ++i) {
    const double rest = sumSizes - static_cast<double>(in.analysed[i].kilobytes);
    if (rest > 0) replicates.push_back((sumValues - values[i]) / rest * allKB);
  }
  return JackknifeVariance(replicates);
}

// Whether the run could not have the sizes of its databases: an analysed
// one sized 0 KB that yet stores attachments. A 0 KB unanalysed database
// is then of unknown size, not empty.
bool SizesMissing(const SampleInputs& in) {
  for (const AnalysedDatabase& d : in.analysed) {
    if (d.kilobytes == 0 && d.repeatKilobytes + d.distinctKilobytes > 0) return true;
  }
  return false;
}

IntervalEstimate Clamped(double value, double halfWidth, double lowest, double highest) {
  auto clamp = [&](double x) { return std::min(highest, std::max(lowest, x)); };
  return {clamp(value), clamp(value - halfWidth), clamp(value + halfWidth)};
}

}  // namespace

SampledEstimate EstimateFromSample(const SampleInputs& in) {
  SampledEstimate e;
  const SampleTotals whole = TotalsOf(in, -1);
  const uint64_t n = in.analysed.size();
  e.analysedDatabases = n;
  e.allDatabases = n + in.unanalysedDatabases;
  e.largestUnanalysed = in.largestUnanalysed;
  const double unanalysedKB = static_cast<double>(in.unanalysedKilobytes);
  const double allKB = whole.kilobytes + unanalysedKB;
  e.analysedShare = e.allDatabases > 0 ? static_cast<double>(n) / e.allDatabases : 0;
  e.kilobyteShare = allKB > 0 ? whole.kilobytes / allKB : 0;

  uint64_t seenDistinct = 0;
  double seenDistinctKB = 0;
  for (const CoverageRow& row : in.coverage.Merged()) {
    seenDistinct += row.distinct;
    seenDistinctKB += static_cast<double>(row.kilobytes);
  }
  e.seenSavingsKB = std::max(0.0, whole.stored - seenDistinctKB);
  // As the summary counts the store: the entries in whole kilobytes.
  e.seenStoreKB = seenDistinctKB + static_cast<double>(seenDistinct * kEntryBytes / 1024);

  if (in.unanalysedDatabases == 0) {
    e.available = n >= 2;
    e.exact = e.supportable = e.available;
    e.savingsKB = {e.seenSavingsKB, e.seenSavingsKB, e.seenSavingsKB};
    e.storeKB = {e.seenStoreKB, e.seenStoreKB, e.seenStoreKB};
    return e;
  }
  if (n < 2) return e;
  e.available = true;
  const uint64_t largest =
      in.largestUnanalysed.empty() ? 0 : in.largestUnanalysed.front().kilobytes;
  e.unsizedDatabases = SizesMissing(in) ? static_cast<uint64_t>(std::count(
                                              in.unanalysedSizes.begin(),
                                              in.unanalysedSizes.end(), uint64_t{0}))
                                        : 0;
  e.supportable = n >= kSupportingDatabases && e.unsizedDatabases == 0 &&
                  static_cast<double>(largest) <= whole.kilobytes;
  // Databases of unknown size may hold anything.
  const double mostAdded = e.unsizedDatabases == 0 ? unanalysedKB : HUGE_VAL;

  const Draw draw{static_cast<double>(e.allDatabases), static_cast<double>(n)};
  const bool banded = BandsDiffer(in.coverage);
  const HolderShares shares(in.coverage, draw, banded);
  e.unseenKB = shares.UnseenKilobytes(in.coverage);
  e.unseenObjects = shares.UnseenObjects(in.coverage);
  const Prediction point = Predict(whole, shares.KilobytesOf(in.coverage, true),
                                   shares.ObjectsOf(in.coverage, true), allKB,
                                   static_cast<double>(e.allDatabases));

  // Each analysed database's own savings and store share, for how much
  // they differ per kilobyte.
  std::vector<double> savings;
  std::vector<double> store;
  for (const AnalysedDatabase& d : in.analysed) {
    const double kept = shares.KilobytesOf(d.held, false);
    savings.push_back(static_cast<double>(d.repeatKilobytes + d.distinctKilobytes) - kept);
    store.push_back(kept + shares.ObjectsOf(d.held, false) * kEntryKilobytes);
  }

  // The replicates are fitted apart, so two threads share them.
  std::optional<Prediction> replicates[kSampleGroups];
  auto refit = [&](int g) {
    const SampleTotals rest = TotalsOf(in, g);
    if (rest.databases == whole.databases || rest.databases < 2) return;
    const HolderShares refitted(in.coverageWithout[g], {draw.all, rest.databases}, banded);
    replicates[g] = Predict(rest, refitted.KilobytesOf(in.coverageWithout[g], true),
                            refitted.ObjectsOf(in.coverageWithout[g], true), allKB,
                            static_cast<double>(e.allDatabases));
  };
  auto refitOdd = [&] {
    for (int g = 1; g < kSampleGroups; g += 2) refit(g);
  };
  {
    std::jthread odd;
    try {
      odd = std::jthread(refitOdd);
    } catch (const std::system_error&) {
      refitOdd();  // no thread to be had: this one does them all
    }
    for (int g = 0; g < kSampleGroups; g += 2) refit(g);
  }
  std::vector<double> savingsReplicates;
  std::vector<double> storeReplicates;
  for (const std::optional<Prediction>& replicate : replicates) {
    if (!replicate) continue;
    savingsReplicates.push_back(replicate->savings);
    storeReplicates.push_back(replicate->store);
  }
  // The analysed part is known but for its fit, and the jackknife's
  // replicates are totals over all kilobytes: the rate's uncertainty
  // weighs on the unanalysed ones.
  const double unanalysedShare = allKB > 0 ? unanalysedKB / allKB
                                           : static_cast<double>(in.unanalysedDatabases) /
                                                 static_cast<double>(e.allDatabases);
  const double unanalysedStake =
      (std::fabs(point.savings) + std::fabs(point.store)) * unanalysedShare;
  const double quantile = Quantile(savingsReplicates.size());
  auto halfWidth = [&](const std::vector<double>& replicates, const std::vector<double>& values,
                       double value) {
    const double rate = allKB > 0 ? value / allKB : 0;
    const RateSpread spread(values, in, rate);
    const double rateVariance =
        std::max(JackknifeVariance(replicates), LeaveOneOutVariance(values, in, allKB));
    double variance = unanalysedShare * unanalysedShare * rateVariance;
    for (uint64_t size : in.unanalysedSizes) {
      const double x = static_cast<double>(size);
      variance += x * x * spread.VarianceAt(x);
    }
    // A sample in which every database looks alike still says nothing for
    // sure of the databases it did not read: the figure's unanalysed part
    // is at stake, by a share that shrinks with the sample; a figure of
    // nothing (no repeat seen at all), by the share of what they store.
    const double count = static_cast<double>(n);
    const double atStake = std::fabs(value) >= 1 ? std::fabs(value) * unanalysedShare / count
                                      : unanalysedStake / (count * count);
    variance = std::max(variance, atStake * atStake);
    return quantile * std::sqrt(variance);
  };
  e.savingsKB = Clamped(point.savings, halfWidth(savingsReplicates, savings, point.savings),
                        e.seenSavingsKB, e.seenSavingsKB + mostAdded);
  e.storeKB = Clamped(point.store, halfWidth(storeReplicates, store, point.store),
                      e.seenStoreKB, e.seenStoreKB + mostAdded);
  return e;
}

int SizeBandOf(uint32_t storedSize) {
  if (storedSize < (uint32_t{64} << 10)) return 0;
  if (storedSize < (uint32_t{1} << 20)) return 1;
  if (storedSize < (uint32_t{16} << 20)) return 2;
  return 3;
}

void AddCoverageRows(std::vector<CoverageRow>* into, const std::vector<CoverageRow>& rows) {
  for (const CoverageRow& row : rows) {
    auto it = std::lower_bound(into->begin(), into->end(), row.databases,
                               [](const CoverageRow& r, uint64_t k) { return r.databases < k; });
    if (it == into->end() || it->databases != row.databases) {
      it = into->insert(it, CoverageRow{row.databases, 0, 0});
    }
    it->distinct += row.distinct;
    it->kilobytes += row.kilobytes;
  }
}

std::vector<CoverageRow> BandedRows::Merged() const {
  std::vector<CoverageRow> merged;
  for (const std::vector<CoverageRow>& rows : band) AddCoverageRows(&merged, rows);
  return merged;
}
