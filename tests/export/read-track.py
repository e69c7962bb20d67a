#!/usr/bin/env python3
"""Reads a track's GPX and KML documents back with independent readers and compares them
with the positions they were written from.

usage: read-track.py EXPECTED.json GPX POINTS.kml PATH.kml

EXPECTED.json is a list of [time, latitude, longitude, altitude]. Prints one JSON object:
the readers used, the number of points each document gave, the largest differences of the
coordinates (degrees) and altitudes (metres) from the expected ones over all documents and
readers, the largest difference of the times (seconds) and whether the times of each reader
strictly increase.
"""
import datetime
import json
import sys
import xml.etree.ElementTree as ElementTree

GPX = "{http://www.topografix.com/GPX/1/1}"
KML = "{http://www.opengis.net/kml/2.2}"


def utc(text):
    # xsd:dateTime with a fraction and Z; fromisoformat of this Python takes no Z.
    return datetime.datetime.fromisoformat(text.replace("Z", "+00:00")).timestamp()


def gpx_with_elementtree(path):
    points = []
    for point in ElementTree.parse(path).getroot().iter(GPX + "trkpt"):
        time = point.find(GPX + "time")
        points.append((utc(time.text) if time is not None else None, float(point.get("lat")),
                       float(point.get("lon")), float(point.find(GPX + "ele").text)))
    return points


def gpx_with_gpxpy(path):
    import gpxpy
    with open(path) as document:
        gpx = gpxpy.parse(document)
    return [(point.time.timestamp() if point.time else None, point.latitude, point.longitude, point.elevation)
            for track in gpx.tracks for segment in track.segments for point in segment.points]


def gpx_with_gdal(path):
    from osgeo import ogr
    source = ogr.Open(path)
    layer = source.GetLayerByName("track_points")
    points = []
    for feature in layer:
        geometry = feature.GetGeometryRef()
        time = feature.GetFieldAsDateTime("time") if feature.IsFieldSet("time") else None
        seconds = None
        if time:
            year, month, day, hour, minute, second = time[:6]
            whole = int(second)
            seconds = datetime.datetime(year, month, day, hour, minute, whole,
                                        tzinfo=datetime.timezone.utc).timestamp() + (second - whole)
        points.append((seconds, geometry.GetY(), geometry.GetX(), feature.GetField("ele")))
    return points


def kml_coordinates(text):
    values = [float(value) for value in text.strip().split(",")]
    return values[1], values[0], values[2] if len(values) > 2 else None


def kml_points(path):
    points = []
    for placemark in ElementTree.parse(path).getroot().iter(KML + "Placemark"):
        when = placemark.find(KML + "TimeStamp/" + KML + "when")
        latitude, longitude, altitude = kml_coordinates(placemark.find(KML + "Point/" + KML + "coordinates").text)
        points.append((utc(when.text) if when is not None else None, latitude, longitude, altitude))
    return points


def kml_path(path):
    text = next(ElementTree.parse(path).getroot().iter(KML + "coordinates")).text
    return [(None,) + kml_coordinates(line) for line in text.split()]


def main():
    expected = json.load(open(sys.argv[1]))
    documents = {"gpx": sys.argv[2], "points": sys.argv[3], "path": sys.argv[4]}
    readers = [("gpx", "elementtree", gpx_with_elementtree), ("gpx", "gpxpy", gpx_with_gpxpy),
               ("gpx", "gdal", gpx_with_gdal), ("points", "elementtree", kml_points),
               ("path", "elementtree", kml_path)]
    result = {"readers": [], "counts": {}, "degrees": 0.0, "metres": 0.0, "seconds": 0.0, "increasing": True,
              "missing": []}
    for document, name, reader in readers:
        try:
            points = reader(documents[document])
        except ImportError:
            result["missing"].append(name)
            continue
        label = document + " by " + name
        result["readers"].append(label)
        result["counts"][label] = len(points)
        for point, wanted in zip(points, expected):
            result["degrees"] = max(result["degrees"], abs(point[1] - wanted[1]), abs(point[2] - wanted[2]))
            if point[3] is not None:
                result["metres"] = max(result["metres"], abs(point[3] - wanted[3]))
        times = [point[0] for point in points]
        if document != "path":
            if None in times or any(later <= earlier for earlier, later in zip(times, times[1:])):
                result["increasing"] = False
            else:
                result["seconds"] = max([result["seconds"]]
                                        + [abs(time - wanted[0]) for time, wanted in zip(times, expected)])
    print(json.dumps(result))


if __name__ == "__main__":
    main()
