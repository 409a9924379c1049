#!/usr/bin/env python3
"""Joins the JSON outputs of the benchmark executables (one run of
tools/run-bench.sh) into one Markdown table: every figure with its ratio to
its floor and to a peer, and the targets with whether each is met.

    tools/bench_table.py RESULT.json...

A benchmark run with repetitions contributes its median; one without, its
single figure. Names follow the benchmarks' own scheme:
Load/<contender>/<file>, Memory/<contender>/<file>, Draw/<who>/<scene>,
Stereo/<who>/<mode>/<scene>, SceneGraph/<operation>/<graph>,
LoadAssimp/<contender>/<file>, Wall/<who>/<scene>, Broadcast/ranks:<n>.
"""
import json
import math
import sys

UNIT_TO_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


def load(paths):
    """name -> benchmark record (median where there are repetitions)."""
    runs, medians = {}, {}
    context = None
    for path in paths:
        with open(path) as f:
            text = f.read()
        # A benchmark program whose benchmarks KELTA_BENCH_FILTER leaves
        # out writes an empty file.
        if not text.strip():
            continue
        data = json.loads(text)
        context = context or data.get("context")
        for b in data.get("benchmarks", []):
            if b.get("error_occurred"):
                continue
            name = b.get("run_name", b["name"]).replace("/iterations:1", "")
            if b.get("run_type") == "aggregate":
                if b.get("aggregate_name") == "median":
                    medians[name] = b
            else:
                runs.setdefault(name, b)
    runs.update(medians)
    return runs, context


def ms(b):
    return b["real_time"] * UNIT_TO_MS[b.get("time_unit", "ns")]


def fmt_time(t_ms):
    if t_ms is None:
        return "—"
    if t_ms >= 1:
        return f"{t_ms:.2f} ms"
    if t_ms >= 1e-3:
        return f"{t_ms * 1e3:.1f} µs"
    return f"{t_ms * 1e6:.0f} ns"


def fmt_ratio(x):
    return "—" if x is None else f"{x:.2f}×"


def ratio(a, b):
    return None if a is None or b is None or b == 0 else a / b


def get_ms(runs, name):
    return ms(runs[name]) if name in runs else None


def names_with(runs, prefix):
    """Third name parts of the runs starting with prefix, in run order."""
    seen = []
    for n in runs:
        if n.startswith(prefix):
            rest = n[len(prefix):]
            if rest not in seen:
                seen.append(rest)
    return seen


class Targets:
    def __init__(self):
        self.rows = []

    def add(self, what, value, goal, met):
        self.rows.append((what, value, goal, "met" if met else ("missed" if met is not None else "not measured")))


def loading(runs, targets, out):
    contenders = [("Model3DS_Load", "Model_3DS::Load"), ("Model3DS_Load_OneThread", "Model_3DS::Load, one thread"),
                  ("Model3DS_ReadOnly", "Model_3DS, no textures"), ("C3DSLoader3_Load", "Kelta_C3DSLoader3::Load"), ("lib3ds_file_load", "lib3ds_file_load"),
                  ("assimp_ReadFile", "assimp ReadFile (peer)")]
    files = names_with(runs, "Load/Floor/")
    if not files:
        return
    out.append("## Loading\n")
    out.append("Median wall time of one load (model built and destroyed); floor: reading the file into memory. "
               "“× floor” is the time over the floor's; “× Model_3DS” is the time over Model_3DS::Load's "
               "(above 1: Model_3DS::Load is that many times faster).\n")
    out.append("| file | reader | time | × floor | × Model_3DS |")
    out.append("|---|---|---:|---:|---:|")
    for f in files:
        floor = get_ms(runs, f"Load/Floor/{f}")
        ours = get_ms(runs, f"Load/Model3DS_Load/{f}")
        out.append(f"| {f} | floor: read the file | {fmt_time(floor)} | 1.00× | |")
        for key, label in contenders:
            t = get_ms(runs, f"Load/{key}/{f}")
            out.append(f"| {f} | {label} | {fmt_time(t)} | {fmt_ratio(ratio(t, floor))} | "
                       f"{fmt_ratio(ratio(t, ours))} |")
    out.append("")
    g = "grid_8x65522"
    ours = get_ms(runs, f"Load/Model3DS_Load/{g}")
    lib = ratio(get_ms(runs, f"Load/lib3ds_file_load/{g}"), ours)
    ai = ratio(get_ms(runs, f"Load/assimp_ReadFile/{g}"), ours)
    fl = ratio(ours, get_ms(runs, f"Load/Floor/{g}"))
    targets.add("Model_3DS::Load, large file: faster than lib3ds_file_load", fmt_ratio(lib), "≥ 4×",
                None if lib is None else lib >= 4)
    targets.add("Model_3DS::Load, large file: faster than assimp", fmt_ratio(ai), "≥ 15×",
                None if ai is None else ai >= 15)
    targets.add("Model_3DS::Load, large file: time over the floor", fmt_ratio(fl), "≤ 4×",
                None if fl is None else fl <= 4)


def memory(runs, targets, out):
    contenders = [("Model3DS_Load", "Model_3DS::Load"), ("C3DSLoader3_Load", "Kelta_C3DSLoader3::Load"),
                  ("lib3ds_file_load", "lib3ds_file_load"), ("assimp_ReadFile", "assimp ReadFile (peer)")]
    files = names_with(runs, "Memory/Model3DS_Load/")
    if not files:
        return
    out.append("## Memory\n")
    out.append("Peak resident memory that one load adds to a fresh process. Floor: the model's own arrays "
               "(Model_3DS) plus the file's bytes.\n")
    out.append("| file | reader | peak | × (arrays + file) | × Model_3DS |")
    out.append("|---|---|---:|---:|---:|")
    for f in files:
        mine = runs[f"Memory/Model3DS_Load/{f}"]
        base = mine.get("arrays", 0) + mine.get("file", 0)
        out.append(f"| {f} | floor: arrays {mine.get('arrays', 0) / 1e6:.1f} MB + file "
                   f"{mine.get('file', 0) / 1e6:.1f} MB | {base / 1e6:.1f} MB | 1.00× | |")
        for key, label in contenders:
            b = runs.get(f"Memory/{key}/{f}")
            peak = b.get("peak") if b else None
            out.append(f"| {f} | {label} | {'—' if peak is None else f'{peak / 1e6:.1f} MB'} | "
                       f"{fmt_ratio(ratio(peak, base))} | {fmt_ratio(ratio(peak, mine.get('peak')))} |")
        if f == "grid_8x65522":
            r = ratio(mine.get("peak"), base)
            targets.add("Model_3DS::Load, large file: peak memory over arrays + file", fmt_ratio(r), "≤ 2×",
                        None if r is None else r <= 2)
    out.append("")


def jpeg_memory(runs, targets, out):
    decoders = [("JPEGLoad", "JPEGLoad (texture buffer)"), ("JpegFileToRGB", "JpegFile::JpegFileToRGB"),
                ("stbi_load", "stb_image stbi_load (peer)")]
    images = names_with(runs, "Memory/JPEGLoad/")
    if not images:
        return
    out.append("### JPEG decoding\n")
    out.append("Peak resident memory that one decode of a baseline JPEG adds to a fresh process. Floor: the "
               "buffer the decoder returns (JPEGLoad: rows padded to 4 bytes; the others: packed RGB).\n")
    out.append("| image | decoder | peak | × image | × JPEGLoad |")
    out.append("|---|---|---:|---:|---:|")
    for f in images:
        mine = runs[f"Memory/JPEGLoad/{f}"]
        for key, label in decoders:
            b = runs.get(f"Memory/{key}/{f}")
            peak = b.get("peak") if b else None
            image = b.get("image") if b else None
            out.append(f"| {f} | {label} | {'—' if peak is None else f'{peak / 1e6:.1f} MB'} | "
                       f"{fmt_ratio(ratio(peak, image))} | {fmt_ratio(ratio(peak, mine.get('peak')))} |")
        r = ratio(mine.get("peak"), mine.get("image"))
        targets.add(f"JPEGLoad, {f}: peak memory over the image", fmt_ratio(r), "≤ 1.1×",
                    None if r is None else r <= 1.1)
    out.append("")


def drawing(runs, targets, out):
    floor = get_ms(runs, "Draw/Floor/empty")
    scenes = [s for s in names_with(runs, "Draw/Builtin/")]
    if floor is None and not scenes:
        return
    out.append("## Drawing\n")
    out.append("One stereo frame (both eyes, 640 × 480, llvmpipe, buffer swap and glFinish), median wall time, "
               "in windows on one private Xvnc. Floor: the toolkit's frame with nothing in the graph "
               f"({fmt_time(floor)}); the frame with the floor slab alone takes "
               f"{fmt_time(get_ms(runs, 'Draw/Floor/piso'))}, OpenSceneGraph's empty frame "
               f"{fmt_time(get_ms(runs, 'Draw/OSGFloor/empty'))}. Peer: OpenSceneGraph, horizontal interlace, "
               "single-threaded, as its 3DS reader sets the models up (back faces culled), and with culling "
               "overridden off so that it draws every triangle as the toolkit's frame does (“both sides”). "
               "“× OSG” is the time over the peer's (at most 1: no slower).\n")
    out.append("| scene | drawn by | frame | frames/s | × floor | × OSG | × OSG both sides |")
    out.append("|---|---|---:|---:|---:|---:|---:|")
    for s in scenes:
        osg = get_ms(runs, f"Draw/OSG/{s}")
        osg2 = get_ms(runs, f"Draw/OSGBothSides/{s}")
        for key, label in [("Builtin", "Kelta_C3DSLoader (built-in)"), ("Lib3ds", "Kelta_C3DSLoader3 (lib3ds)"),
                           ("OSG", "OpenSceneGraph (peer)"), ("OSGBothSides", "OpenSceneGraph, both sides")]:
            t = get_ms(runs, f"Draw/{key}/{s}")
            fps = "—" if not t else f"{1000 / t:.0f}"
            peer_cols = (f"{fmt_ratio(ratio(t, osg))} | {fmt_ratio(ratio(t, osg2))}"
                         if key in ("Builtin", "Lib3ds") else " | ")
            out.append(f"| {s} | {label} | {fmt_time(t)} | {fps} | {fmt_ratio(ratio(t, floor))} | {peer_cols} |")
        ours = get_ms(runs, f"Draw/Builtin/{s}")
        r, r2 = ratio(ours, osg), ratio(ours, osg2)
        targets.add(f"stereo frame, {s}, built-in loader over OSG", f"{fmt_ratio(r)} (both sides: {fmt_ratio(r2)})",
                    "≤ 1.0", None if r is None else r <= 1.0)
    out.append("")

    nodes = sorted(int(n) for n in names_with(runs, "Draw/Lib3dsNodes/"))
    if len(nodes) >= 2:
        out.append("### lib3ds loader: frame cost over object nodes\n")
        out.append("n box objects (12 faces each) through Kelta_C3DSLoader3, with the floor slab. Per added node: "
                   "the frame's growth from the previous row, divided by the nodes added; “× first step” compares "
                   "it with the first step's (1.00× is exactly linear, above 1 grows faster than linear).\n")
        out.append("| nodes | frame | × floor | per added node | × first step |")
        out.append("|---:|---:|---:|---:|---:|")
        times = {n: get_ms(runs, f"Draw/Lib3dsNodes/{n}") for n in nodes}
        steps = {}
        for i, n in enumerate(nodes):
            if i > 0 and None not in (times[n], times[nodes[i - 1]]):
                steps[n] = (times[n] - times[nodes[i - 1]]) / (n - nodes[i - 1])
            first = steps.get(nodes[1])
            out.append(f"| {n} | {fmt_time(times[n])} | {fmt_ratio(ratio(times[n], floor))} | "
                       f"{fmt_time(steps.get(n))} | {fmt_ratio(ratio(steps.get(n), first))} |")
        out.append("")
        growth = [ratio(steps[n], steps[nodes[1]]) for n in nodes[2:] if n in steps and nodes[1] in steps]
        worst = max(growth) if growth else None
        targets.add("lib3ds loader frame cost over 10, 100, 1,000 nodes grows linearly (per added node within "
                    "1.5× of the first step's)", fmt_ratio(worst), "≤ 1.5×",
                    None if worst is None else worst <= 1.5)


def closed_meshes(runs, out):
    sizes = sorted({int(n.split("/")[0]) for n in names_with(runs, "Draw/MeshModel/torus_")})
    if not sizes:
        return
    out.append("### Closed meshes: their hidden back faces culled\n")
    out.append("A Kelta_MeshModel of the picture benchmarks' torus in the liver's place, one stereo frame as above, "
               "the mesh marked closed (back faces culled where none can show, judged at each draw, its box walked "
               "for it) or not (every face drawn). Growth: the closed frame's factor per doubling of the "
               "triangles. Box: walking the vertices for the box alone.\n")
    out.append("| triangles | closed | open | closed × open | growth per doubling |")
    out.append("|---:|---:|---:|---:|---:|")
    before = None
    for n in sizes:
        closed = get_ms(runs, f"Draw/MeshModel/torus_{n}/closed")
        opened = get_ms(runs, f"Draw/MeshModel/torus_{n}/open")
        growth = "—" if before is None else fmt_ratio(ratio(closed, before[1]) ** (1 / math.log2(n / before[0]))
                                                         if ratio(closed, before[1]) else None)
        out.append(f"| {n:,} | {fmt_time(closed)} | {fmt_time(opened)} | {fmt_ratio(ratio(closed, opened))} | {growth} |")
        before = (n, closed)
    walks = sorted(int(n) for n in names_with(runs, "MeshBounds/"))
    if walks:
        out.append("")
        out.append("| vertices | box walk |")
        out.append("|---:|---:|")
        for n in walks:
            out.append(f"| {n:,} | {fmt_time(get_ms(runs, f'MeshBounds/{n}'))} |")
    out.append("")


# The modes OpenSceneGraph shares with the stereo-mode layer, by the
# layer's names (bench/bench_stereo_osg.cpp maps them to OSG's).
OSG_STEREO = {"anaglyph-red-cyan": "ANAGLYPHIC", "side-by-side-half": "HORIZONTAL_SPLIT",
              "top-bottom-half": "VERTICAL_SPLIT", "rows": "HORIZONTAL_INTERLACE",
              "columns": "VERTICAL_INTERLACE", "checkerboard": "CHECKERBOARD", "left": "LEFT_EYE"}


def stereo(runs, targets, out):
    names = names_with(runs, "Stereo/Kelta/")
    if not names:
        return
    modes, scenes = [], []
    for n in names:
        mode, scene = n.split("/", 1)
        if mode not in modes:
            modes.append(mode)
        if scene not in scenes:
            scenes.append(scene)
    out.append("## Stereo modes\n")
    out.append("One frame of the stereo-mode layer (Kelta_CStereo) in each mode, 640 × 480, llvmpipe, buffer swap and "
               "glFinish, median wall time, in windows on one private Xvnc; the scene in the liver viewer's placements "
               "above the floor slab, drawn with culling off. Peer: OpenSceneGraph in its mode that shows the same "
               "frame (its split modes keep the window's aspect in each half, as the -half modes do), single-threaded, "
               "back-face culling overridden off. “× OSG” is the time over the peer's (at most 1: no slower); "
               "“× left” the time over the one-eye frame's.\n")
    out.append("| mode | OSG mode | " + " | ".join(f"{s} | × OSG | × left" for s in scenes) + " |")
    out.append("|---|---|" + "---:|---:|---:|" * len(scenes))
    for m in modes:
        cells = []
        for s in scenes:
            t = get_ms(runs, f"Stereo/Kelta/{m}/{s}")
            osg = get_ms(runs, f"Stereo/OSG/{m}/{s}")
            left = get_ms(runs, f"Stereo/Kelta/left/{s}")
            cells.append(f"{fmt_time(t)} | {fmt_ratio(ratio(t, osg))} | {fmt_ratio(ratio(t, left))}")
        out.append(f"| {m} | {OSG_STEREO.get(m, '')} | " + " | ".join(cells) + " |")
        if m in OSG_STEREO:
            cells = []
            for s in scenes:
                osg = get_ms(runs, f"Stereo/OSG/{m}/{s}")
                left = get_ms(runs, f"Stereo/OSG/left/{s}")
                cells.append(f"{fmt_time(osg)} | | {fmt_ratio(ratio(osg, left))}")
            out.append(f"| | OpenSceneGraph (peer) | " + " | ".join(cells) + " |")
    out.append("")
    for m in OSG_STEREO:
        worst = None
        for s in scenes:
            r = ratio(get_ms(runs, f"Stereo/Kelta/{m}/{s}"), get_ms(runs, f"Stereo/OSG/{m}/{s}"))
            if r is not None:
                worst = r if worst is None else max(worst, r)
        targets.add(f"stereo mode {m}, every scene, over OSG {OSG_STEREO[m]} (worst)", fmt_ratio(worst), "≤ 1.0",
                    None if worst is None else worst <= 1.0)
    for s in scenes:
        r = ratio(get_ms(runs, f"Stereo/Kelta/rows-half-size/{s}"), get_ms(runs, f"Stereo/Kelta/rows/{s}"))
        targets.add(f"rows with half-size eyes over the stencil rows frame, {s}", fmt_ratio(r), "≤ 0.6×",
                    None if r is None else r <= 0.6)


def scene_graph(runs, out):
    ops = ["AddChild", "CalculateGlobalTransformationMatrix", "RotateByOnOBJCS", "FindChildObject"]
    floors = {"AddChild": "Floor_MatrixChain", "CalculateGlobalTransformationMatrix": "Floor_MatrixChain",
              "RotateByOnOBJCS": "Floor_MatrixChain", "FindChildObject": "Floor_NameWalk"}
    peers = {"AddChild": "OSG_AddChild", "CalculateGlobalTransformationMatrix": "OSG_ComputeLocalToWorld",
             "RotateByOnOBJCS": "OSG_RotateInFrame", "FindChildObject": "OSG_FindByName"}
    graphs = names_with(runs, "SceneGraph/AddChild/")
    if not graphs:
        return
    out.append("## Scene graph\n")
    out.append("Median wall time of one operation on the deepest object of a chain of 10 or 100 objects, or on "
               "the last object of a graph of 10,000 (100 groups of 99). Floors: the written-out matrix "
               "products along the object's path (matrix operations), a walk comparing every name "
               "(FindChildObject). Peer: OpenSceneGraph's MatrixTransform graph (addChild, "
               "computeLocalToWorld, a rotation expressed in another node's frame, a name-finding visitor).\n")
    out.append("| operation | graph | time | floor | × floor | peer (OSG) | × peer |")
    out.append("|---|---|---:|---:|---:|---:|---:|")
    for op in ops:
        for g in graphs:
            t = get_ms(runs, f"SceneGraph/{op}/{g}")
            fl = get_ms(runs, f"SceneGraph/{floors[op]}/{g}")
            peer = get_ms(runs, f"SceneGraph/{peers[op]}/{g}")
            out.append(f"| {op} | {g} | {fmt_time(t)} | {fmt_time(fl)} | {fmt_ratio(ratio(t, fl))} | "
                       f"{fmt_time(peer)} | {fmt_ratio(ratio(t, peer))} |")
    out.append("")


def base(name):
    """A name without Google Benchmark's "/iterations:N" and "/manual_time"."""
    return name.split("/iterations:")[0].replace("/manual_time", "")


def get_base(runs, prefix, counter=None):
    """The time (ms) or a counter of the run named prefix, without the suffixes."""
    for n in runs:
        if base(n) == prefix:
            return ms(runs[n]) if counter is None else runs[n].get(counter)
    return None


def viewer(runs, targets, out):
    def get(prefix, counter=None):
        return get_base(runs, prefix, counter)

    def scenes_of(prefix):
        found = []
        for n in runs:
            if base(n).startswith(prefix) and base(n)[len(prefix):] not in found:
                found.append(base(n)[len(prefix):])
        return found

    scenes = scenes_of("View/kelta_view/")
    startups = scenes_of("StartUp/kelta_view/")
    if not scenes and not startups:
        return
    out.append("## kelta_view\n")
    if scenes:
        out.append("Frame time of the running programs in a 640 × 480 window on the private Xvnc, single-threaded, "
                   "median: the difference between a run of 620 frames and one of 20, over 600. kelta_view leaves "
                   "out the back faces of closed models seen from outside, where they cannot show, and draws "
                   "both sides of the others; `kelta_view --cull-back-faces` (key b) culls every back face, as "
                   "osgviewer's 3DS reader sets its models up. “× osgviewer” is the time over osgviewer's; "
                   "“× osgviewer, in pairs” is the median of the ratios of kelta_view's runs to osgviewer's "
                   "taken right after each, which the machine's drift between the cases does not reach.\n")
        out.append("| scene / mode | kelta_view | × osgviewer | × osgviewer, in pairs | kelta_view, every back face "
                   "culled | × osgviewer | osgviewer | processor time a frame: kelta_view, culled, osgviewer |")
        out.append("|---|---:|---:|---:|---:|---:|---:|---:|")
    for s in scenes:
        ours, culled, osg = get(f"View/kelta_view/{s}"), get(f"View/kelta_view_culled/{s}"), get(f"View/osgviewer/{s}")
        cpu = [get(f"View/{w}/{s}", "cpu_ms") for w in ("kelta_view", "kelta_view_culled", "osgviewer")]
        cpu_text = " / ".join(fmt_time(c) for c in cpu)
        paired = get(f"View/kelta_view/{s}", "x_osgviewer")
        out.append(f"| {s} | {fmt_time(ours)} | {fmt_ratio(ratio(ours, osg))} | {fmt_ratio(paired)} | "
                   f"{fmt_time(culled)} | {fmt_ratio(ratio(culled, osg))} | {fmt_time(osg)} | {cpu_text} |")
        # The target is judged on the pairs where they were measured.
        r = paired if paired is not None else ratio(ours, osg)
        targets.add(f"kelta_view frame, {s}, over osgviewer", f"{fmt_ratio(r)} (culled: "
                    f"{fmt_ratio(ratio(culled, osg))})", "≤ 1.0", None if r is None else r <= 1.0)
    out.append("")
    out.append("| start-up | kelta_view, to the first picture | the file's load alone, new process | × load "
               "| the load, warm, in process | × load warm | osgviewer, to the first picture and the exit |")
    out.append("|---|---:|---:|---:|---:|---:|---:|")
    # The 10 MB files the target speaks of: the 3DS grid, and the OBJ and
    # STL the assimp loader reads.
    ten_mb = {"grid_10x65522": "10.5 MB", "torus_290000_obj": "10.5 MB", "torus_200000_stl": "10 MB"}
    for s in startups:
        start, fresh, load = (get(f"StartUp/kelta_view/{s}"), get(f"StartUp/LoadFresh/{s}"),
                              get(f"StartUp/LoadAlone/{s}"))
        osg = get(f"StartUp/osgviewer/{s}")
        out.append(f"| {s} | {fmt_time(start)} | {fmt_time(fresh)} | {fmt_ratio(ratio(start, fresh))} | "
                   f"{fmt_time(load)} | {fmt_ratio(ratio(start, load))} | {fmt_time(osg)} |")
        if s in ten_mb:
            r = ratio(start, fresh)
            targets.add(f"kelta_view start-up to the first picture, {s} ({ten_mb[s]}), over the load alone",
                        fmt_ratio(r), "≤ 1.5×", None if r is None else r <= 1.5)
    out.append("")


def headset(runs, targets, out):
    """kelta_view --xr into the test runtime beside its side-by-side frame of the same size."""
    scenes = []
    for n in runs:
        b = base(n)
        if b.startswith("XR/kelta_view_xr/") and b[len("XR/kelta_view_xr/"):] not in scenes:
            scenes.append(b[len("XR/kelta_view_xr/"):])
    if not scenes:
        return
    out.append("## kelta_view --xr\n")
    out.append("Frame time of `kelta_view --xr` into the project's OpenXR test runtime (two 1440 × 1600 "
               "swapchains, no pacing, nothing composed: kelta_view's own cost; a real runtime adds its "
               "compositor) with the left eye mirrored into its 640 × 480 window, beside kelta_view's "
               "`side-by-side` frame in a 2880 × 1600 window, median of the differences of a long and a short "
               "run. “in pairs”: the median of the ratios of each XR run to the side-by-side run right after it, "
               "in wall and in processor time.\n")
    out.append("| scene | --xr | side-by-side, 2880 × 1600 | × side-by-side | in pairs | in pairs, processor time | "
               "processor time a frame: --xr, side-by-side |")
    out.append("|---|---:|---:|---:|---:|---:|---:|")
    for s in scenes:
        xr, sbs = get_base(runs, f"XR/kelta_view_xr/{s}"), get_base(runs, f"XR/kelta_view_side_by_side/{s}")
        paired = get_base(runs, f"XR/kelta_view_xr/{s}", "x_side_by_side")
        paired_cpu = get_base(runs, f"XR/kelta_view_xr/{s}", "x_side_by_side_cpu")
        cpu = [get_base(runs, f"XR/{w}/{s}", "cpu_ms") for w in ("kelta_view_xr", "kelta_view_side_by_side")]
        out.append(f"| {s} | {fmt_time(xr)} | {fmt_time(sbs)} | {fmt_ratio(ratio(xr, sbs))} | {fmt_ratio(paired)} | "
                   f"{fmt_ratio(paired_cpu)} | {' / '.join(fmt_time(c) for c in cpu)} |")
        if s in ("liver", "sphere_30000"):
            r = paired if paired is not None else ratio(xr, sbs)
            targets.add(f"kelta_view --xr frame, {s}, over its side-by-side frame of the same size", fmt_ratio(r),
                        "≤ 1.1×", None if r is None else r <= 1.1)
    out.append("")


def cave(runs, targets, out):
    """kelta_view --display on one, two and three walls of a CAVE against its one-window frame."""
    walls = {}
    for n, b in runs.items():
        name = base(n)
        if name.startswith("Cave/kelta_view/liver/rows/"):
            walls[int(name.rsplit("/", 1)[1])] = b
    if not walls:
        return
    out.append("## kelta_view on the walls of a CAVE\n")
    out.append("`kelta_view --display` on n walls of a 2.4 m CAVE (front, left, right), each a 640 × 480 viewport "
               "of one window, in `rows`, the liver on two walls; “× one window” is the median of the ratios to "
               "kelta_view's one-window 640 × 480 `rows` frame run right after each.\n")
    out.append("| walls | frame | × one window | processor time a frame |")
    out.append("|---:|---:|---:|---:|")
    for n in sorted(walls):
        b = walls[n]
        out.append(f"| {n} | {fmt_time(ms(b))} | {fmt_ratio(b.get('x_one_window'))} | {fmt_time(b.get('cpu_ms'))} |")
    out.append("")
    if 3 in walls:
        r = walls[3].get("x_one_window")
        targets.add("kelta_view frame, three CAVE walls in rows on the liver, over one window's", fmt_ratio(r),
                    "≤ 3.2×", None if r is None else r <= 3.2)


def wall(runs, targets, out):
    """A 2 x 2 wall of four kelta_view ranks under mpirun against one process on one tile, and the broadcast."""
    def base(name):
        return name.split("/iterations:")[0].replace("/manual_time", "")

    by = {base(n): b for n, b in runs.items() if n.startswith(("Wall/", "Broadcast/"))}
    scenes = [n.rsplit("/", 1)[1] for n in by if n.startswith("Wall/2x2_4_ranks/")]
    if scenes:
        out.append("## A wall under MPI\n")
        out.append("`mpirun -np 4 kelta_view --display assets/displays/wall-2x2.json` (four 640 × 480 tiles on one "
                   "machine, in step) against one kelta_view on one tile. Frame: from two runs' difference; the "
                   "rank-0 figures: the slowest rank's drawing, and beyond it the broadcast (the master's state and "
                   "the last rank ready to the last rank having it) and the barrier (the last rank done drawing to "
                   "the last one out), each frame's mean.\n")
        out.append("| scene | one tile | wall frame | × one tile | slowest drawing | broadcast | barrier "
                   "| beyond the drawing |")
        out.append("|---|---:|---:|---:|---:|---:|---:|---:|")
        for s in scenes:
            w, one = by[f"Wall/2x2_4_ranks/{s}"], by.get(f"Wall/one_tile/{s}")
            out.append(f"| {s} | {fmt_time(ms(one) if one else None)} | {fmt_time(ms(w))} | "
                       f"{fmt_ratio(w.get('x_one_tile'))} | {fmt_time(w.get('slowest_draw_ms'))} | "
                       f"{fmt_time(w.get('broadcast_ms'))} | {fmt_time(w.get('barrier_ms'))} | "
                       f"{fmt_time(w.get('beyond_ms'))} |")
            beyond = w.get("beyond_ms")
            targets.add(f"wall of 4 ranks, {s}: broadcast and barrier beyond the slowest drawing",
                        fmt_time(beyond), "≤ 0.3 ms", None if beyond is None else beyond <= 0.3)
        out.append("")
    ranks = sorted(int(n.rsplit(":", 1)[1]) for n in by if n.startswith("Broadcast/ranks:"))
    if ranks:
        out.append("The state's broadcast alone through kelta_view's MPI plug-in, every rank waiting (16 ranks: "
                   "more than the cores), and the barrier alone:\n")
        out.append("| ranks | state | broadcast (mean) | median | barrier (mean) | median |")
        out.append("|---:|---:|---:|---:|---:|---:|")
        for r in ranks:
            b = by[f"Broadcast/ranks:{r}"]
            us = lambda k: fmt_time(None if b.get(k) is None else b[k] / 1e3)
            out.append(f"| {r} | {b.get('state_bytes', 0):.0f} bytes | {fmt_time(ms(b))} | {us('median_us')} | "
                       f"{us('barrier_us')} | {us('barrier_median_us')} |")
        out.append("")


def assimp_models(runs, targets, out):
    """The assimp component's generated models: load, peak memory and stereo frame against its peers."""
    files = names_with(runs, "LoadAssimp/Kelta_CAssimpLoader/")
    if not files:
        return
    out.append("## Models through assimp\n")
    out.append("The generated 1 MB models: one load by Kelta_CAssimpLoader against assimp's own ReadFile with the "
               "same steps; the peak memory one load adds; the stereo frame against OpenSceneGraph's readers of "
               "the same files (both sides drawn). Ratios above 1: the toolkit is slower or larger.\n")
    out.append("| file | measure | Kelta_CAssimpLoader | peer | × peer |")
    out.append("|---|---|---:|---:|---:|")
    for f in files:
        rows = [
            ("load", get_ms(runs, f"LoadAssimp/Kelta_CAssimpLoader/{f}"), get_ms(runs, f"LoadAssimp/assimp_ReadFile/{f}"),
             "≤ 1.15×", 1.15, fmt_time),
            ("peak memory", runs.get(f"Memory/CAssimpLoader_Load/{f}", {}).get("peak"),
             runs.get(f"Memory/assimp_ReadFile_steps/{f}", {}).get("peak"), "≤ 1.5×", 1.5,
             lambda b: "—" if b is None else f"{b / 1e6:.2f} MB"),
            ("stereo frame", get_ms(runs, f"Draw/Assimp/{f}"), get_ms(runs, f"Draw/OSGBothSides/{f}"), "≤ 1.0", 1.0,
             fmt_time),
        ]
        for what, ours, peer, goal, bound, show in rows:
            r = ratio(ours, peer)
            out.append(f"| {f} | {what} | {show(ours)} | {show(peer)} | {fmt_ratio(r)} |")
            targets.add(f"Kelta_CAssimpLoader, {f}: {what} over its peer", fmt_ratio(r), goal,
                        None if r is None else r <= bound)
    out.append("")


def reader_process(runs, targets, out):
    """The assimp loader's reader process against reading in the process, by the model's size."""
    files = names_with(runs, "ReaderProcess/in_process/")
    if not files:
        return
    out.append("## Reading in the reader process\n")
    out.append("Kelta_CAssimpLoader::Read of one file in the calling process again and again (its freed memory "
               "reused), the same read once in a fresh process (the reader program, its answer thrown away: "
               "what a program pays that reads a file once), and the read through the reader process as "
               "kelta_view and kelta_snapshot read: its start, its limits, the arrays back through the pipe and "
               "their check. The small OBJ pays assimp's 16 MB line cache, which a fresh process takes as new "
               "pages.\n")
    out.append("| file | again in the process | once in a fresh process | reader process | added over a fresh "
               "process | added over reading again |")
    out.append("|---|---:|---:|---:|---:|---:|")
    for f in files:
        here = get_ms(runs, f"ReaderProcess/in_process/{f}")
        fresh = get_ms(runs, f"ReaderProcess/fresh_process/{f}")
        there = get_ms(runs, f"ReaderProcess/reader_process/{f}")

        def added(base):
            return None if base is None or there is None else there - base

        def share(base):
            return ratio(added(base), base)

        def pct(x):
            return "—" if x is None else f"{100 * x:.1f} %"

        def signed(x):  # within the noise a difference may come out below zero
            return fmt_time(x) if x is None or x >= 0 else "−" + fmt_time(-x)

        out.append(f"| {f} | {fmt_time(here)} | {fmt_time(fresh)} | {fmt_time(there)} | "
                   f"{signed(added(fresh))} ({pct(share(fresh))}) | {signed(added(here))} ({pct(share(here))}) |")
        if f == "grid-10MB.obj":
            for base, what in ((fresh, "the same read in a fresh process"), (here, "reading again in the process")):
                targets.add(f"reader process, 10 MB OBJ: time added over {what}", pct(share(base)), "≤ 10 %",
                            None if share(base) is None else share(base) <= 0.10)
        if f == "square.stl":
            targets.add("reader process, small file: time added over reading in the process", signed(added(here)),
                        "≤ 5 ms", None if added(here) is None else added(here) <= 5.0)
    out.append("")


def reading_large(runs, out):
    """The 2-million-triangle torus per format: the loader's whole load beside assimp's reading alone."""
    files = names_with(runs, "Read2M/Kelta_CAssimpLoader/")
    if not files:
        return
    out.append("## Reading 2,000,000 triangles, per format\n")
    out.append("Kelta_CAssimpLoader's whole load (reading, orienting, normals, joining, the drawable records) "
               "beside assimp's reading alone of the same file with the loader's steps: what the format's "
               "reading costs when assimp reads it. Binary STL, binary PLY and plain OBJ are read by the "
               "toolkit's own readers, the others by assimp.\n")
    out.append("| file | Kelta_CAssimpLoader load | assimp's reading alone | reading's share |")
    out.append("|---|---:|---:|---:|")
    for f in files:
        ours, theirs = get_ms(runs, f"Read2M/Kelta_CAssimpLoader/{f}"), get_ms(runs, f"Read2M/assimp_ReadFile/{f}")
        share = ratio(theirs, ours)
        out.append(f"| {f} | {fmt_time(ours)} | {fmt_time(theirs)} | "
                   f"{'—' if share is None else f'{100 * share:.0f} %'} |")
    out.append("")


def pictures(runs, targets, out):
    """kelta_snapshot against f3d, from start to picture: time, peak memory, growth per doubling."""
    files = names_with(runs, "Picture/kelta_snapshot/")
    if not files:
        return
    out.append("## First picture: kelta_snapshot beside f3d\n")
    out.append("From starting the program to its 640 × 480 picture written (`kelta_snapshot FILE --view mono` "
               "against `f3d --output`, run right after it), and each process's peak resident memory. Growth: "
               "the time's factor per doubling of the triangles from the size before, in the same format. "
               "The ratios are the medians of each run's ratio to the f3d run right after it.\n")
    out.append("| file | triangles | kelta_snapshot | f3d | × f3d | peak memory | f3d's | × f3d | growth per doubling |")
    out.append("|---|---:|---:|---:|---:|---:|---:|---:|---:|")
    previous = {}
    for name in files:
        b = runs[f"Picture/kelta_snapshot/{name}"]
        f = name.replace("/manual_time", "")
        t = ms(b)
        tri = b.get("triangles")
        f3d_t, peak, f3d_peak = b.get("f3d_ms"), b.get("peak_MB"), b.get("f3d_peak_MB")
        fmt = f.rsplit("_", 1)[-1] if f.startswith("torus_") else f
        growth = None
        if fmt in previous and tri:
            t0, n0 = previous[fmt]
            steps = math.log2(tri / n0)
            growth = (t / t0) ** (1 / steps) if steps > 0 else None
        previous[fmt] = (t, tri)
        # The ratios of the pairs (each run with f3d's right after it) where
        # the run has them: the machine's drift between files does not reach them.
        rt = b.get("x_f3d", ratio(t, f3d_t))
        rm = b.get("memory_x_f3d", ratio(peak, f3d_peak))
        mb = lambda x: "—" if x is None else f"{x:.0f} MB"
        out.append(f"| {f} | {int(tri or 0):,} | {fmt_time(t)} | {fmt_time(f3d_t)} | {fmt_ratio(rt)} | {mb(peak)} | "
                   f"{mb(f3d_peak)} | {fmt_ratio(rm)} | {fmt_ratio(growth)} |")
        targets.add(f"kelta_snapshot, {f}: time to the picture over f3d's", fmt_ratio(rt), "≤ 0.5×",
                    None if rt is None else rt <= 0.5)
        targets.add(f"kelta_snapshot, {f}: peak memory over f3d's", fmt_ratio(rm), "≤ 1.0×",
                    None if rm is None else rm <= 1.0)
        if growth is not None:
            targets.add(f"kelta_snapshot, {f}: time per doubling of the triangles", fmt_ratio(growth), "≤ 2.2×",
                        growth <= 2.2)
    out.append("")


def main(paths):
    runs, context = load(paths)
    out, targets = [], Targets()
    if context:
        out.append(f"Measured {context.get('date', '')} on {context.get('host_name', '?')}: "
                   f"{context.get('num_cpus', '?')} CPUs at {context.get('mhz_per_cpu', '?')} MHz, "
                   f"load average {', '.join(f'{x:.1f}' for x in context.get('load_avg', []))}.\n")
    loading(runs, targets, out)
    memory(runs, targets, out)
    jpeg_memory(runs, targets, out)
    drawing(runs, targets, out)
    closed_meshes(runs, out)
    stereo(runs, targets, out)
    scene_graph(runs, out)
    viewer(runs, targets, out)
    headset(runs, targets, out)
    cave(runs, targets, out)
    wall(runs, targets, out)
    assimp_models(runs, targets, out)
    reader_process(runs, targets, out)
    reading_large(runs, out)
    pictures(runs, targets, out)
    if targets.rows:
        out.append("## Targets\n")
        out.append("| target | measured | goal | |")
        out.append("|---|---:|---:|---|")
        for row in targets.rows:
            out.append("| " + " | ".join(row) + " |")
        out.append("")
    print("\n".join(out))


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: bench_table.py RESULT.json...")
    main(sys.argv[1:])
