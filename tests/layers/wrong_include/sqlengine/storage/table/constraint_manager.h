// A knot's file that no longer includes its partner.
