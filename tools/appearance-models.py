#!/usr/bin/env python3
"""Writes the models of the pictures of how the assimp loader's files look
(tools/make-pictures.sh): a closed torus wound inside out (OFF), an old
writer's PLY whose header holds a line of free text, a binary PLY coloured
per vertex, and a point cloud (PLY of points alone, coloured).

    tools/appearance-models.py DIR
"""
import math
import struct
import sys


def torus(around=96, across=48, big=1.5, small=0.6):
    points, faces = [], []
    for i in range(around):
        u = 2 * math.pi * i / around
        for j in range(across):
            v = 2 * math.pi * j / across
            r = big + small * math.cos(v)
            points.append((r * math.cos(u), small * math.sin(v), r * math.sin(u)))
    index = lambda i, j: (i % around) * across + (j % across)
    for i in range(around):
        for j in range(across):
            # counter-clockwise seen from outside
            faces.append((index(i, j), index(i, j + 1), index(i + 1, j + 1)))
            faces.append((index(i, j), index(i + 1, j + 1), index(i + 1, j)))
    return points, faces


def colour(p):
    return tuple(int(127 + 120 * math.sin(2.0 * c + k)) for k, c in enumerate(p))


def main(folder):
    points, faces = torus()
    with open(f"{folder}/inside-out.off", "w") as f:
        f.write(f"OFF\n{len(points)} {len(faces)} 0\n")
        f.writelines(f"{x:.6f} {y:.6f} {z:.6f}\n" for x, y, z in points)
        f.writelines(f"3 {a} {c} {b}\n" for a, b, c in faces)  # every face wound clockwise
    with open(f"{folder}/old-writer.ply", "w") as f:
        f.write("ply\nformat ascii 1.0\nCreated by Blender3D 247 - www.blender3d.org\n"
                f"element vertex {len(points)}\nproperty float x\nproperty float y\nproperty float z\n"
                f"element face {len(faces)}\nproperty list uchar uint vertex_indices\nend_header\n")
        f.writelines(f"{x:.6f} {y:.6f} {z:.6f}\n" for x, y, z in points)
        f.writelines(f"3 {a} {b} {c}\n" for a, b, c in faces)
    with open(f"{folder}/vertex-coloured.ply", "wb") as f:
        f.write((f"ply\nformat binary_little_endian 1.0\nelement vertex {len(points)}\n"
                 "property float x\nproperty float y\nproperty float z\n"
                 "property uchar red\nproperty uchar green\nproperty uchar blue\n"
                 f"element face {len(faces)}\nproperty list uchar int vertex_indices\nend_header\n").encode())
        for p in points:
            f.write(struct.pack("<3f3B", *p, *colour(p)))
        for a, b, c in faces:
            f.write(struct.pack("<B3i", 3, a, b, c))
    cloud = [(math.sin(t) * math.cos(40 * t), math.cos(t), math.sin(t) * math.sin(40 * t))
             for t in (math.pi * k / 6000 for k in range(6000))]
    with open(f"{folder}/point-cloud.ply", "w") as f:
        f.write(f"ply\nformat ascii 1.0\nelement vertex {len(cloud)}\nproperty float x\nproperty float y\n"
                "property float z\nproperty uchar red\nproperty uchar green\nproperty uchar blue\nend_header\n")
        f.writelines(f"{x:.6f} {y:.6f} {z:.6f} {' '.join(map(str, colour((x, y, z))))}\n" for x, y, z in cloud)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: appearance-models.py DIR")
    main(sys.argv[1])
