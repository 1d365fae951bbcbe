"""The statistics of a batch of games (tools/batch): the figures of one game, their means with 95 %
intervals per configuration, the difference of two configurations, batch.txt and batch.html.

  python3 tools/batchstats.py BATCH.json [OTHER.json] [--page=FILE]

prints the text report of one finished batch, or compares two (configuration A from the first file,
B from the second) without playing again; --page also writes the page.

Only the standard library is used: Student's t quantile comes from the regularized incomplete beta
function (continued fraction) and bisection."""
import json
import math
import os
import statistics
import sys
import textwrap

HERE = os.path.dirname(os.path.abspath(__file__))

# better: which way is better (None: neither); scale: shown multiplied by this (shares as %);
# words: how a difference up and down is said; kind: what the figure is measured on.
FIGURES = [
    {"key": "ball_path", "label": "ball path", "unit": "m", "better": "higher", "digits": 1,
     "words": ("longer", "shorter")},
    {"key": "kicks", "label": "kicks", "unit": "", "better": "higher", "digits": 1},
    {"key": "goals_for", "label": "goals for", "unit": "", "better": "higher", "digits": 2},
    {"key": "goals_against", "label": "goals against", "unit": "", "better": "lower", "digits": 2},
    {"key": "scenario_success", "label": "scenario success", "unit": "%", "better": "higher", "digits": 0,
     "scale": 100},
    {"key": "falls_per_robot_minute", "label": "falls per robot-minute", "unit": "", "better": "lower",
     "digits": 2},
    {"key": "lying_share", "label": "time lying", "unit": "%", "better": "lower", "digits": 1, "scale": 100},
    # Of the left team's falls, those with a teammate within 0.5 m 1 s before they began (report.json's
    # "mate_near"), over the falls where that is known.
    {"key": "falls_crowded_share", "label": "falls near a teammate", "unit": "%", "better": "lower", "digits": 1,
     "scale": 100},
    {"key": "set_plays_taken_for", "label": "set plays taken for", "unit": "", "better": "higher", "digits": 2},
    {"key": "set_plays_taken_against", "label": "set plays taken against", "unit": "", "better": None,
     "digits": 2},
    {"key": "set_plays_dropped_for", "label": "set plays dropped for", "unit": "", "better": "lower",
     "digits": 2},
    {"key": "set_plays_dropped_against", "label": "set plays dropped against", "unit": "", "better": None,
     "digits": 2},
    {"key": "loc_error_median", "label": "localisation error median", "unit": "m", "better": "lower",
     "digits": 3},
    {"key": "loc_error_p90", "label": "localisation error p90", "unit": "m", "better": "lower", "digits": 3},
    {"key": "game_per_wall", "label": "game seconds per wall second", "unit": "", "better": "higher",
     "digits": 2},
    {"key": "grid_share", "label": "samples on the grid", "unit": "%", "better": "higher", "digits": 1,
     "scale": 100},
    # A batch of motion trials: one "game" is one run of motion-trial, its figures from the total.
    {"key": "trials", "label": "trials", "unit": "", "better": None, "digits": 1, "kind": "motion_trial"},
    {"key": "stood", "label": "trials stood", "unit": "", "better": "higher", "digits": 1,
     "kind": "motion_trial"},
    {"key": "fell", "label": "trials fell", "unit": "", "better": "lower", "digits": 1, "kind": "motion_trial"},
    {"key": "down", "label": "trials down", "unit": "", "better": "lower", "digits": 1, "kind": "motion_trial"},
    {"key": "stood_share", "label": "share stood", "unit": "%", "better": "higher", "digits": 1, "scale": 100,
     "kind": "motion_trial"},
    {"key": "ball_m_mean", "label": "ball distance", "unit": "m", "better": "higher", "digits": 2,
     "words": ("longer", "shorter"), "kind": "motion_trial"},
    {"key": "ball_dir_deg_mean", "label": "ball direction", "unit": "deg", "better": None, "digits": 1,
     "kind": "motion_trial"},
    {"key": "still_s_mean", "label": "time until still", "unit": "s", "better": "lower", "digits": 2,
     "words": ("longer", "shorter"), "kind": "motion_trial"},
]
COUNT_WORDS = ("more", "fewer")
LEVEL_WORDS = ("higher", "lower")
COUNTS = {"kicks", "goals_for", "goals_against", "falls_per_robot_minute", "set_plays_taken_for",
          "set_plays_taken_against", "set_plays_dropped_for", "set_plays_dropped_against",
          "trials", "stood", "fell", "down"}
for _f in FIGURES:
    _f.setdefault("scale", 1)
    _f.setdefault("kind", "game")
    _f.setdefault("words", COUNT_WORDS if _f["key"] in COUNTS else LEVEL_WORDS)
    _f["words"] = list(_f["words"])
BY_KEY = {f["key"]: f for f in FIGURES}
TIMING_ORDER = ["server_start", "join", "settle", "play", "stop", "outputs"]


# ---------------------------------------------------------------- one game

def _ratio(num, den):
    return num / den if den else None


def game_figures(report):
    """The figures of one game's report.json (or of one motion-trial run: a dict with the key
    "motion_trial" holding motion-trial's --json output) as {figure key: number or None}."""
    if report.get("motion_trial") is not None:
        total = report["motion_trial"].get("total") or {}
        started = sum(total.get(k) or 0 for k in ("stood", "fell", "down"))
        out = {k: total.get(k) for k in ("trials", "stood", "fell", "down", "ball_m_mean", "ball_dir_deg_mean",
                                         "still_s_mean")}
        out["stood_share"] = _ratio(total.get("stood") or 0, started)
        return out
    run = report.get("run") or {}
    seconds = run.get("game_seconds") or 0
    left = [r for r in report.get("robots") or [] if r.get("side") == "L"]
    falls = sum(len(r.get("falls") or []) for r in left)
    near = [f.get("mate_near") for r in left for f in r.get("falls") or [] if f.get("mate_near") is not None]
    lying = sum(r.get("time_lying") or 0 for r in left)
    locs = [r["localisation"] for r in left if r.get("localisation") and r["localisation"].get("samples")]
    set_plays = report.get("set_plays") or []

    def count(side, ended):
        return sum(1 for sp in set_plays if sp.get("side") == side and sp.get("ended") == ended)
    scenario = report.get("scenario")
    grid = run.get("grid") or {}
    ball = report.get("ball") or {}
    return {
        "ball_path": ball.get("path"),
        "kicks": len(ball.get("kicks") or []),
        "goals_for": (report.get("score") or {}).get("left"),
        "goals_against": (report.get("score") or {}).get("right"),
        "scenario_success": (1 if scenario.get("success") else 0) if scenario else None,
        "falls_per_robot_minute": _ratio(falls, len(left) * seconds / 60.0),
        "lying_share": _ratio(lying, len(left) * seconds),
        "falls_crowded_share": _ratio(sum(1 for x in near if x), len(near)),
        "set_plays_taken_for": count("L", "taken"),
        "set_plays_taken_against": count("R", "taken"),
        "set_plays_dropped_for": count("L", "drop_ball"),
        "set_plays_dropped_against": count("R", "drop_ball"),
        "loc_error_median": statistics.fmean(l["position_median"] for l in locs) if locs else None,
        "loc_error_p90": statistics.fmean(l["position_p90"] for l in locs) if locs else None,
        "game_per_wall": run.get("game_per_wall"),
        "grid_share": _ratio(grid.get("got") or 0, grid.get("expected")) if grid else None,
    }


# ---------------------------------------------------------------- Student's t

def _beta_cf(a, b, x):
    """The continued fraction of the incomplete beta function (modified Lentz)."""
    tiny = 1e-300
    c, d = 1.0, 1.0 - (a + b) * x / (a + 1.0)
    d = 1.0 / (d if abs(d) > tiny else tiny)
    h = d
    for m in range(1, 20000):
        for num in (m * (b - m) * x / ((a + 2 * m - 1) * (a + 2 * m)),
                    -(a + m) * (a + b + m) * x / ((a + 2 * m) * (a + 2 * m + 1))):
            d = 1.0 + num * d
            d = 1.0 / (d if abs(d) > tiny else tiny)
            c = 1.0 + num / c
            c = c if abs(c) > tiny else tiny
            h *= d * c
        if abs(d * c - 1.0) < 1e-15:
            break
    return h


def beta_inc(a, b, x):
    """The regularized incomplete beta function I_x(a, b)."""
    if x <= 0.0:
        return 0.0
    if x >= 1.0:
        return 1.0
    front = math.exp(math.lgamma(a + b) - math.lgamma(a) - math.lgamma(b) + a * math.log(x) + b * math.log1p(-x))
    if x < (a + 1.0) / (a + b + 2.0):
        return front * _beta_cf(a, b, x) / a
    return 1.0 - front * _beta_cf(b, a, 1.0 - x) / b


def t_cdf(t, df):
    """P(T <= t) for Student's t with df degrees of freedom (df may be fractional)."""
    tail = 0.5 * beta_inc(df / 2.0, 0.5, df / (df + t * t))
    return 1.0 - tail if t > 0 else tail


def normal_quantile(p):
    lo, hi = -40.0, 40.0
    for _ in range(200):
        mid = (lo + hi) / 2
        if 0.5 * math.erfc(-mid / math.sqrt(2)) < p:
            lo = mid
        else:
            hi = mid
    return (lo + hi) / 2


def t_quantile(p, df):
    """The p quantile of Student's t with df degrees of freedom, by bisection on t_cdf."""
    if not 0.0 < p < 1.0:
        raise ValueError("p must lie between 0 and 1")
    if df > 1e7:
        return normal_quantile(p)
    if p < 0.5:
        return -t_quantile(1.0 - p, df)
    if p == 0.5:
        return 0.0
    lo, hi = 0.0, 1.0
    while t_cdf(hi, df) < p:
        lo, hi = hi, hi * 2.0
    for _ in range(200):
        mid = (lo + hi) / 2
        if t_cdf(mid, df) < p:
            lo = mid
        else:
            hi = mid
        if hi - lo < 1e-12 * max(1.0, hi):
            break
    return (lo + hi) / 2


# ---------------------------------------------------------------- summaries and differences

def _r(x):
    return None if x is None else round(x, 9)


def summarize(values):
    """n, mean, standard deviation, the 95 % interval of the mean (Student's t; none for n = 1),
    min, max and median of the values that are not None."""
    v = [float(x) for x in values if x is not None]
    n = len(v)
    out = {"n": n, "mean": None, "sd": None, "half": None, "lo": None, "hi": None,
           "min": None, "max": None, "median": None}
    if not n:
        return out
    mean = statistics.fmean(v)
    out.update(mean=_r(mean), min=_r(min(v)), max=_r(max(v)), median=_r(statistics.median(v)))
    if n >= 2:
        sd = statistics.stdev(v)
        half = t_quantile(0.975, n - 1) * sd / math.sqrt(n)
        out.update(sd=_r(sd), half=_r(half), lo=_r(mean - half), hi=_r(mean + half))
    return out


def paired_difference(pairs):
    """Mean and 95 % t interval of b - a over the (a, b) pairs (at least 2)."""
    s = summarize([b - a for a, b in pairs])
    return {"method": "paired", "n": s["n"], "n_a": s["n"], "n_b": s["n"], "diff": s["mean"],
            "half": s["half"], "lo": s["lo"], "hi": s["hi"], "df": s["n"] - 1}


def welch_difference(a, b):
    """mean(b) - mean(a) with Welch's 95 % interval (Welch-Satterthwaite degrees of freedom); None
    with fewer than 2 values on either side."""
    na, nb = len(a), len(b)
    if na < 2 or nb < 2:
        return None
    va, vb = statistics.variance(a) / na, statistics.variance(b) / nb
    diff = statistics.fmean(b) - statistics.fmean(a)
    se2 = va + vb
    if se2 > 0:
        df = se2 * se2 / (va * va / (na - 1) + vb * vb / (nb - 1))
        half = t_quantile(0.975, df) * math.sqrt(se2)
    else:
        df, half = None, 0.0  # every value equal on both sides
    return {"method": "welch", "n": na + nb, "n_a": na, "n_b": nb, "diff": _r(diff), "half": _r(half),
            "lo": _r(diff - half), "hi": _r(diff + half), "df": _r(df)}


def method_text(d):
    if d["method"] == "paired":
        return "paired by seed, n = %d" % d["n"]
    return "unpaired (Welch)"


# ---------------------------------------------------------------- numbers as text

def _num(fig, x, extra=0):
    s = "%.*f" % (fig["digits"] + extra, x * fig["scale"])
    return "0" + s[2:] if s.startswith("-") and float(s) == 0 else s


def _unit(fig, difference=False):
    if fig["unit"] == "%":
        return " percentage points" if difference else " %"
    return " " + fig["unit"] if fig["unit"] else ""


def value_text(fig, x):
    return "-" if x is None else _num(fig, x) + _unit(fig)


def mean_text(fig, s):
    """mean ± half-width (n), the unit left to the column head."""
    if not s or not s["n"]:
        return "- (0)"
    if s["half"] is None:
        return "%s (%d)" % (_num(fig, s["mean"]), s["n"])
    return "%s ± %s (%d)" % (_num(fig, s["mean"]), _num(fig, s["half"]), s["n"])


def verdict(fig, d):
    """better / worse (the interval excludes 0 and the figure has a direction), higher / lower (it
    excludes 0, no direction), undecided (it includes 0), or too_few (no interval)."""
    if d is None or d["lo"] is None:
        return "too_few"
    if d["lo"] <= 0 <= d["hi"]:
        return "undecided"
    up = d["diff"] > 0
    if fig["better"] is None:
        return "higher" if up else "lower"
    return "better" if up == (fig["better"] == "higher") else "worse"


def sentence(fig, a, b, d, n_a=0, n_b=0):
    """One plain sentence on configuration b against a in this figure."""
    label = fig["label"]
    v = verdict(fig, d)
    if v == "too_few":
        return "%s and %s in %s: too few games to compare (%s %d, %s %d games with a value; 2 of each are " \
               "needed)." % (b, a, label, b, n_b, a, n_a)
    how = ("paired by seed over %d seeds" % d["n"] if d["method"] == "paired"
           else "unpaired (Welch) over %d and %d games" % (d["n_b"], d["n_a"]))
    du = _unit(fig, difference=True)
    if v == "undecided" and d["half"] == 0:
        return "undecided between %s and %s in %s: no game differed (every difference %s%s), %s." % (
            b, a, label, _num(fig, d["diff"]), du, how)
    if v == "undecided":
        return "undecided between %s and %s in %s: the interval %s to %s%s of %s − %s includes no difference " \
               "(mean %s%s), %s." % (b, a, label, _num(fig, d["lo"]), _num(fig, d["hi"]), du, b, a,
                                     _num(fig, d["diff"]), du, how)
    up = d["diff"] > 0
    lo, hi = (d["lo"], d["hi"]) if up else (-d["hi"], -d["lo"])
    word = fig["words"][0 if up else 1]
    return "%s is %s than %s in %s: %s%s %s (95 %% interval %s to %s%s), %s." % (
        b, v, a, label, _num(fig, abs(d["diff"])), du, word, _num(fig, lo), _num(fig, hi), du, how)


# ---------------------------------------------------------------- a batch

def labels(batch):
    return [c["label"] for c in batch.get("configs") or []]


def _done(game):
    return game.get("status") == "done" and isinstance(game.get("figures"), dict)


def _games_of(batch, label):
    return [g for g in batch.get("games") or [] if g.get("config") == label]


def _kind(config):
    return "motion_trial" if config.get("motion_trial") else "game"


def _mean(values):
    v = [x for x in values if isinstance(x, (int, float)) and not isinstance(x, bool)]
    return _r(statistics.fmean(v)) if v else None


def aggregate(batch):
    """Per configuration: games done and failed (reasons counted), the mean wall and core seconds and
    timings of the games done, and per figure summarize(); for the whole batch the mean game seconds
    per wall second and the batch's wall seconds."""
    configs = {}
    for c in batch.get("configs") or []:
        games = _games_of(batch, c["label"])
        done = [g for g in games if _done(g)]
        statuses, reasons = {}, {}
        for g in games:
            statuses[g.get("status")] = statuses.get(g.get("status"), 0) + 1
            if not _done(g):
                why = g.get("reason") or g.get("status") or "unknown"
                reasons[why] = reasons.get(why, 0) + 1
        timing_keys = [k for k in TIMING_ORDER if any(k in (g.get("timings") or {}) for g in done)]
        timing_keys += sorted({k for g in done for k in (g.get("timings") or {})} - set(timing_keys))
        kind = _kind(c)
        configs[c["label"]] = {
            "kind": kind, "games": len(games), "done": len(done), "failed": len(games) - len(done),
            "statuses": statuses, "reasons": reasons,
            "attempts": sum(g.get("attempts") or 1 for g in games),
            "wall_seconds": _mean(g.get("wall_seconds") for g in done),
            "core_seconds": _mean(g.get("core_seconds") for g in done),
            "timings": {k: _mean((g.get("timings") or {}).get(k) for g in done) for k in timing_keys},
            "figures": {f["key"]: summarize(g["figures"].get(f["key"]) for g in done)
                        for f in FIGURES if f["kind"] == kind},
        }
    all_done = [g for g in batch.get("games") or [] if _done(g)]
    keys = [f["key"] for f in FIGURES if any(a["figures"].get(f["key"], {}).get("n") for a in configs.values())]
    return {"labels": labels(batch), "configs": configs, "figure_keys": keys,
            "games": len(batch.get("games") or []), "done": len(all_done),
            "failed": len(batch.get("games") or []) - len(all_done),
            "game_per_wall": _mean(g["figures"].get("game_per_wall") for g in all_done),
            "wall_seconds": batch.get("wall_seconds")}


def compare(batch):
    """For two configurations, A (the first) and B: per figure the difference B - A of the means with
    its 95 % interval, paired by seed when at least 2 seeds have both games done, else Welch's; the
    verdict and the sentence. None unless the batch has exactly two configurations."""
    names = labels(batch)
    if len(names) != 2:
        return None
    a, b = names
    if a == b:
        raise ValueError("the two configurations need different labels (both are %r)" % a)
    kind = _kind(batch["configs"][0])
    done = {lab: {g.get("seed"): g["figures"] for g in _games_of(batch, lab) if _done(g)} for lab in names}
    seeds = [s for s in done[a] if s in done[b]]
    out = {"a": a, "b": b, "paired_seeds": len(seeds), "order": [], "figures": {}}
    for f in FIGURES:
        if f["kind"] != kind:
            continue
        k = f["key"]
        va = [x[k] for x in done[a].values() if x.get(k) is not None]
        vb = [x[k] for x in done[b].values() if x.get(k) is not None]
        if not va and not vb:
            continue
        pairs = [(done[a][s][k], done[b][s][k]) for s in seeds
                 if done[a][s].get(k) is not None and done[b][s].get(k) is not None]
        d = paired_difference(pairs) if len(pairs) >= 2 else welch_difference(va, vb)
        entry = dict(d) if d else {"method": None, "n": 0, "n_a": len(va), "n_b": len(vb), "diff": None,
                                   "half": None, "lo": None, "hi": None, "df": None}
        entry["verdict"] = verdict(f, d)
        entry["sentence"] = sentence(f, a, b, d, len(va), len(vb))
        out["order"].append(k)
        out["figures"][k] = entry
    return out


def combine(batch_a, batch_b):
    """A batch dict of configuration A from one finished batch and B from another (each the first
    configuration of its batch.json), for compare, text_report and write_page. When both have the same
    label, they become LABEL@COMMIT (or LABEL-1 and LABEL-2 from the same commit)."""
    ca, cb = dict(batch_a["configs"][0]), dict(batch_b["configs"][0])
    games_a = [dict(g) for g in batch_a.get("games") or [] if g.get("config") == ca["label"]]
    games_b = [dict(g) for g in batch_b.get("games") or [] if g.get("config") == cb["label"]]
    if ca["label"] == cb["label"]:
        # The same configuration from two batches (two commits, say): told apart by commit or order.
        ka, kb = batch_a.get("commit"), batch_b.get("commit")
        ends = ("@%s" % ka, "@%s" % kb) if ka and kb and ka != kb else ("-1", "-2")
        for c, games, end in ((ca, games_a, ends[0]), (cb, games_b, ends[1])):
            c["label"] += end
            for g in games:
                g["config"] = c["label"]
    seeds = list(batch_a.get("seeds") or [])
    seeds += [s for s in batch_b.get("seeds") or [] if s not in seeds]
    commit = batch_a.get("commit")
    if batch_b.get("commit") != commit:
        commit = "%s (%s), %s (%s)" % (batch_a.get("commit"), ca["label"], batch_b.get("commit"), cb["label"])
    out = {k: v for k, v in batch_a.items() if k not in ("aggregates", "comparison")}
    sa, sb = batch_a.get("server") or {}, batch_b.get("server") or {}
    if sa.get("version") != sb.get("version"):
        out["server"] = dict(sa, version="%s (%s), %s (%s)" % (sa.get("version"), ca["label"], sb.get("version"),
                                                              cb["label"]))
    out.update({"commit": commit, "commit_dirty": bool(batch_a.get("commit_dirty") or batch_b.get("commit_dirty")),
                "seeds": seeds, "configs": [ca, cb],
                "games": games_a + games_b,
                "wall_seconds": (batch_a.get("wall_seconds") or 0) + (batch_b.get("wall_seconds") or 0),
                "combined_from": [batch_a.get("started"), batch_b.get("started")]})
    return out


# ---------------------------------------------------------------- batch.txt

def seeds_text(seeds):
    seeds = list(seeds or [])
    if not seeds:
        return "no seeds"
    if all(isinstance(s, int) for s in seeds) and seeds == list(range(seeds[0], seeds[0] + len(seeds))) \
            and len(seeds) > 2:
        return "%d seeds (%d to %d)" % (len(seeds), seeds[0], seeds[-1])
    shown = ", ".join(str(s) for s in seeds[:8])
    return "%d seed%s (%s%s)" % (len(seeds), "" if len(seeds) == 1 else "s", shown, ", ..." if len(seeds) > 8 else "")


def describe(config):
    """What a configuration plays, in a few words."""
    def join(v):
        return " ".join(v) if isinstance(v, list) else str(v)
    parts = []
    if config.get("motion_trial"):
        mt = config["motion_trial"]
        if isinstance(mt, dict):
            mt = " ".join("%s=%s" % (k, join(v)) for k, v in mt.items())
        parts.append("motion trial %s" % join(mt))
    team = config.get("team") or "team"
    unums = config.get("unums") or []
    parts.append("%s%s" % (team, " unums " + ",".join(str(u) for u in unums) if unums else ""))
    for key, what in (("types", "types"), ("agent_args", "agent args")):
        if config.get(key):
            parts.append("%s %s" % (what, join(config[key])))
    if config.get("opponent"):
        opp = "against %s" % config["opponent"]
        if config.get("opponent_unums"):
            opp += " unums " + ",".join(str(u) for u in config["opponent_unums"])
        parts.append(opp)
        for key, what in (("opponent_types", "opponent types"), ("opponent_args", "opponent args")):
            if config.get(key):
                parts.append("%s %s" % (what, join(config[key])))
    if not config.get("motion_trial"):
        if config.get("halves") == 2:
            parts.append("two halves")
        elif config.get("seconds") is not None:
            parts.append("%g s" % config["seconds"])
        if config.get("kickoff"):
            parts.append("kick-off %s" % config["kickoff"])
    for key, yes, no in (("sync", "sync", None), ("beam_noise", "beam noise", "no beam noise"),
                         ("trace", "traced", None)):
        if key in config and (yes if config[key] else no):
            parts.append(yes if config[key] else no)
    if config.get("view"):
        parts.append("view %s" % config["view"])
    sc = config.get("scenario")
    if sc:
        name = sc.get("name") if isinstance(sc, dict) else os.path.basename(str(sc))
        parts.append("scenario %s" % (name or "(unnamed)"))
    return ", ".join(parts)


def _wrap(text, indent="  "):
    return textwrap.wrap(text, width=118, initial_indent=indent, subsequent_indent=indent + "  ",
                         break_on_hyphens=False)


def _cut(text, width):
    return text if len(text) <= width else text[:width - 1] + "…"


def _table(rows, right_from=1):
    widths = [max(len(r[i]) for r in rows) for i in range(len(rows[0]))]
    out = []
    for r in rows:
        cells = [c.ljust(widths[i]) if i < right_from else c.rjust(widths[i]) for i, c in enumerate(r)]
        out.append("  ".join(cells).rstrip())
    return out


def text_report(batch):
    """batch.txt: what was played, the figures per configuration, the comparison, timings, failures."""
    agg = aggregate(batch)
    cmp_ = compare(batch)
    names = agg["labels"]
    out = []
    who = " against ".join("%s (%s)" % (n, "AB"[i]) if len(names) == 2 else n for i, n in enumerate(names))
    out.append("Batch: %s on %s; %d games, %d done, %d failed" % (who or "nothing", seeds_text(batch.get("seeds")),
                                                                   agg["games"], agg["done"], agg["failed"]))
    server = batch.get("server") or {}
    out.append("Commit %s%s; server %s %s" % (batch.get("commit") or "?", " with local changes" if batch.get(
        "commit_dirty") else "", os.path.basename(server.get("binary") or "?"), server.get("version") or "?"))
    machine = batch.get("machine") or {}
    out.append("Started %s, finished %s, %s s wall; %s jobs on %s cores%s" % (
        batch.get("started") or "?", batch.get("finished") or "?",
        "%.1f" % batch["wall_seconds"] if batch.get("wall_seconds") is not None else "?", batch.get("jobs", "?"),
        machine.get("cores", "?"), " (%s)" % machine["cpu"] if machine.get("cpu") else ""))
    for c in batch.get("configs") or []:
        a = agg["configs"][c["label"]]
        out.extend(_wrap("%s: %d done, %d failed; %s" % (c["label"], a["done"], a["failed"], describe(c))))
    out.append("")
    head = ["figure"] + [_cut(n, 24) for n in names]
    if cmp_:
        head.append("%s − %s [95 %%]" % (_cut(cmp_["b"], 12), _cut(cmp_["a"], 12)))
    rows = [head]
    for k in agg["figure_keys"]:
        f = BY_KEY[k]
        row = [f["label"] + (" (%s)" % f["unit"] if f["unit"] else "")]
        row += [mean_text(f, agg["configs"][n]["figures"].get(k)) for n in names]
        if cmp_:
            d = cmp_["figures"].get(k)
            row.append("-" if not d or d["lo"] is None else "%s [%s, %s]" % (
                _num(f, d["diff"]), _num(f, d["lo"]), _num(f, d["hi"])))
        rows.append(row)
    if len(rows) > 1:
        out.append("Figures: mean ± half-width of the 95 % interval (games)")
        out.extend("  " + line for line in _table(rows))
    else:
        out.append("No game was done: no figures.")
    if cmp_ and cmp_["order"]:
        methods = sorted({method_text(d) for d in cmp_["figures"].values() if d["method"]})
        out.append("")
        out.append("%s against %s (%s):" % (cmp_["b"], cmp_["a"], "; ".join(methods) or "no interval"))
        if methods:
            for k in cmp_["order"]:
                out.extend(_wrap(cmp_["figures"][k]["sentence"]))
        else:
            out.extend(_wrap("too few games to compare any figure: %s has %d and %s %d games done; a difference "
                             "needs 2 seeds done by both, or 2 games of each." % (
                                 cmp_["b"], agg["configs"][cmp_["b"]]["done"], cmp_["a"],
                                 agg["configs"][cmp_["a"]]["done"])))
    out.append("")
    timing_keys = []
    for n in names:
        timing_keys += [k for k in agg["configs"][n]["timings"] if k not in timing_keys]
    rows = [["seconds per game (mean)", "wall", "core"] + timing_keys]
    for n in names:
        a = agg["configs"][n]
        cells = [a["wall_seconds"], a["core_seconds"]] + [a["timings"].get(k) for k in timing_keys]
        rows.append([_cut(n, 24)] + ["-" if x is None else "%.1f" % x for x in cells])
    out.extend(_table(rows))
    out.append("Game seconds per wall second: %s; batch wall time %s" % (
        "-" if agg["game_per_wall"] is None else "%.2f (mean of %d games)" % (agg["game_per_wall"], agg["done"]),
        "-" if agg["wall_seconds"] is None else "%.1f s" % agg["wall_seconds"]))
    failed = [g for g in batch.get("games") or [] if not _done(g)]
    if failed:
        out.append("Failures:")
        for n in names:
            for why, count in sorted(agg["configs"][n]["reasons"].items(), key=lambda x: -x[1]):
                out.extend(_wrap("%s: %d x %s" % (n, count, why)))
        for g in failed[:10]:
            name = os.path.basename(g["dir"]) if g.get("dir") else "%s-%s" % (g.get("config"), g.get("seed"))
            out.extend(_wrap("%s (%s, %d attempt%s): %s" % (
                name, g.get("status"), g.get("attempts") or 1,
                "" if (g.get("attempts") or 1) == 1 else "s", g.get("reason") or "no reason given")))
        if len(failed) > 10:
            out.append("  ... and %d more" % (len(failed) - 10))
    else:
        out.append("Failures: none")
    return "\n".join(out) + "\n"


# ---------------------------------------------------------------- batch.html

def attr_name(label):
    """A configuration label as it appears in data- attribute names: lower case, [a-z0-9_-] only."""
    s = "".join(ch if ch.isascii() and (ch.isalnum() or ch in "_-") else "_" for ch in str(label).lower())
    return s or "_"


def page_data(batch):
    agg = aggregate(batch)
    return {"batch": {k: v for k, v in batch.items() if k not in ("aggregates", "comparison")},
            "aggregates": agg, "comparison": compare(batch), "figures": FIGURES,
            "describe": {c["label"]: describe(c) for c in batch.get("configs") or []},
            "attr": {n: attr_name(n) for n in agg["labels"]},
            "seeds_text": seeds_text(batch.get("seeds"))}


def write_page(path, batch):
    """batch.html: tools/batch.html with the batch, its aggregates and comparison embedded as JSON."""
    with open(os.path.join(HERE, "batch.html"), encoding="utf-8") as f:
        page = f.read()
    blob = json.dumps(page_data(batch), separators=(",", ":"), ensure_ascii=True)
    # No "<", ">", "&" or "=" in the embedded text: it cannot end the script or read as markup.
    for ch, esc in (("<", "\\u003c"), (">", "\\u003e"), ("&", "\\u0026"), ("=", "\\u003d")):
        blob = blob.replace(ch, esc)
    with open(path, "w", encoding="utf-8") as f:
        f.write(page.replace("/*BATCH_DATA*/null", blob, 1))


def main(argv):
    page = None
    files = []
    for a in argv:
        if a.startswith("--page="):
            page = a[len("--page="):]
        elif a.startswith("-") or len(files) == 2:
            print(__doc__.split("\n\n")[1], file=sys.stderr)
            return 2
        else:
            files.append(a)
    if not files:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    loaded = []
    for name in files:
        with open(os.path.join(name, "batch.json") if os.path.isdir(name) else name) as f:
            loaded.append(json.load(f))
    batch = loaded[0] if len(loaded) == 1 else combine(*loaded)
    sys.stdout.write(text_report(batch))
    if page:
        write_page(page, batch)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
